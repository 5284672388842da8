#pragma once
// Test photos and JPEG surgery, generated in the tests: nothing is read from disk but what a test
// wrote itself.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "optimize/jpeg_codec.h"
#include "optimize/metadata.h"

namespace vamoli::optimize::testing {

namespace fs = std::filesystem;

enum class Scene { Flat, Detailed, Noise };

// Flat: smooth gradients, which compress to almost nothing. Detailed: edges, texture and fine
// gradients, like a photo. Noise: fine grain on a flat ground, which no quality up to 92 keeps
// close enough.
inline RgbImage make_photo(std::uint32_t width, std::uint32_t height, Scene scene) {
  RgbImage img;
  img.width = width;
  img.height = height;
  img.pixels = std::make_unique<std::uint8_t[]>(std::size_t{width} * height * 3);
  std::uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 24);  // 0..255
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = img.pixels.get() + (std::size_t{y} * width + x) * 3;
      double fx = double(x) / width, fy = double(y) / height;
      int r = int(255 * fx), g = int(255 * fy), b = int(128 + 60 * std::sin(6 * fx));
      if (scene == Scene::Detailed) {
        bool tile = ((x / 37) + (y / 23)) % 2 == 0;
        double wave = 30 * std::sin(x * 0.09) * std::cos(y * 0.07);
        int grain = noise() / 128;
        r = (tile ? r : 255 - r) / 2 + int(wave) + grain + 60;
        g = g / 2 + int(30 * std::sin((x + y) * 0.05)) + grain + 70;
        b = (tile ? 200 : 40) + grain;
      } else if (scene == Scene::Noise) {
        int n = noise() / 8 - 16;
        r = 128 + n, g = 120 + n, b = 110 + n;
      }
      p[0] = std::uint8_t(std::clamp(r, 0, 255));
      p[1] = std::uint8_t(std::clamp(g, 0, 255));
      p[2] = std::uint8_t(std::clamp(b, 0, 255));
    }
  }
  return img;
}

inline Bytes encode(const RgbImage& img, int quality, Coding coding = Coding::Quick) {
  auto out = encode_jpeg(img, quality, {}, std::nullopt, coding);
  EXPECT_TRUE(out.ok()) << (out ? "" : out.error().message);
  return out ? *out : Bytes{};
}

// The markers before the first scan, as (marker, payload) pairs.
inline std::vector<std::pair<std::uint8_t, Bytes>> header_segments(const Bytes& jpeg) {
  std::vector<std::pair<std::uint8_t, Bytes>> out;
  for (std::size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA;) {
    std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    if (length < 2 || i + 2 + length > jpeg.size()) break;
    out.emplace_back(jpeg[i + 1], Bytes(jpeg.begin() + std::ptrdiff_t(i + 4), jpeg.begin() + std::ptrdiff_t(i + 2 + length)));
    i += 2 + length;
  }
  return out;
}

// A progressive frame (SOF2) rather than a sequential one.
inline bool progressive(const Bytes& jpeg) {
  for (const auto& [marker, payload] : header_segments(jpeg)) {
    if (marker == 0xC2) return true;
  }
  return false;
}

// Every quantisation table segment's payload, in file order.
inline Bytes quant_tables(const Bytes& jpeg) {
  Bytes out;
  for (const auto& [marker, payload] : header_segments(jpeg)) {
    if (marker == 0xDB) out.insert(out.end(), payload.begin(), payload.end());
  }
  return out;
}

// One marker segment: FF, marker, big-endian length, payload.
inline Bytes segment(std::uint8_t marker, const Bytes& payload) {
  std::size_t length = payload.size() + 2;
  Bytes out = {0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The JPEG with its first APP0 (the JFIF header our encoder writes) removed.
inline Bytes without_jfif(Bytes jpeg) {
  if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
    std::size_t length = std::size_t(jpeg[4]) << 8 | jpeg[5];
    jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 2 + 2 + length);
  }
  return jpeg;
}

// The JPEG with the given whole segments inserted right after its start-of-image marker.
inline Bytes with_segments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

struct ExifTag {
  std::uint16_t tag;
  std::uint16_t short_value = 0;  // SHORT tags
  bool rational = false;
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};

// An EXIF payload ("Exif\0\0" and a TIFF structure) with one IFD0 holding the tags.
inline Bytes exif_payload(Endian order, const std::vector<ExifTag>& tags, std::uint32_t ifd_offset = 8) {
  Bytes tiff;
  auto put16 = [&](Bytes& b, std::uint16_t v) {
    if (order == Endian::Big) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  auto put32 = [&](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      int shift = order == Endian::Big ? 24 - 8 * i : 8 * i;
      b.push_back(std::uint8_t(v >> shift));
    }
  };
  tiff.insert(tiff.end(), order == Endian::Big ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                               : std::initializer_list<std::uint8_t>{'I', 'I'});
  put16(tiff, 42);
  put32(tiff, ifd_offset);
  // Entries only where the header says IFD0 is; other offsets make a broken header.
  if (ifd_offset == 8) {
    std::uint32_t data_at = 8 + 2 + 12 * std::uint32_t(tags.size()) + 4;
    Bytes data;
    put16(tiff, std::uint16_t(tags.size()));
    for (const auto& t : tags) {
      put16(tiff, t.tag);
      put16(tiff, t.rational ? 5 : 3);
      put32(tiff, 1);
      if (t.rational) {
        put32(tiff, data_at + std::uint32_t(data.size()));
        put32(data, t.numerator);
        put32(data, t.denominator);
      } else {
        put16(tiff, t.short_value);
        put16(tiff, 0);
      }
    }
    put32(tiff, 0);
    tiff.insert(tiff.end(), data.begin(), data.end());
  }
  Bytes payload = text(std::string_view("Exif\0\0", 6));
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return payload;
}

// An APP2 ICC chunk whose profile header declares the given data colour space ("RGB ", "CMYK").
inline Bytes icc_payload(std::string_view colour_space, std::uint8_t chunk = 1, std::uint8_t chunks = 1) {
  Bytes p = text(std::string_view("ICC_PROFILE\0", 12));
  p.push_back(chunk);
  p.push_back(chunks);
  Bytes profile(128, 0);
  std::copy(colour_space.begin(), colour_space.end(), profile.begin() + 16);
  p.insert(p.end(), profile.begin(), profile.end());
  return p;
}

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vamoli-optimize-XXXXXX").string();
    m_path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  fs::path operator/(const std::string& name) const { return m_path / name; }
  const fs::path& path() const { return m_path; }
  // Names in the folder, for checking that no temporary or backup file is left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(m_path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path m_path;
};

inline void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vamoli::optimize::testing

namespace vamoli::optimize::testing {

inline ExifTag short_tag(std::uint16_t tag, std::uint16_t value) { return {tag, value}; }
inline ExifTag rational_tag(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) {
  return {tag, 0, true, numerator, denominator};
}

}  // namespace vamoli::optimize::testing
