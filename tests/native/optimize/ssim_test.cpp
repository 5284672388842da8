/*
 * Checks the SSIM measure and the reduction to a small luma image that comes before it. Flat and
 * ramp images give values that can be worked out by hand, for block layout, rounding, weights and
 * sampling. The streaming path from JPEG to luma must then match decoding the whole image first,
 * sample for sample. Last, generated photos are compressed at several qualities and the measure is
 * compared with the one ffmpeg reports for the same pairs, passed over as PGM files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "fixtures.h"
#include "optimize/ssim.h"

namespace vamoli::optimize {
namespace {

using namespace testing;

LumaImage flat_luma(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  // One factor is widened first, so the product is not computed in 32 bits.
  return {width, height, std::vector<std::uint8_t>(std::size_t{width} * height, value)};
}

RgbImage flat_rgb(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbImage img;
  img.width = width;
  img.height = height;
  img.pixels = std::make_unique<std::uint8_t[]>(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    img.pixels[i * 3] = r;
    img.pixels[i * 3 + 1] = g;
    img.pixels[i * 3 + 2] = b;
  }
  return img;
}

// The flat pair can be worked out by hand: with no variance only the means count, and with C1 =
// (0.01 * 255)^2 = 6.5025 the result is (2 * 100 * 110 + 6.5025) / (100^2 + 110^2 + 6.5025) =
// 22006.5025 / 22106.5025. An image without one whole 8x8 block gives 1.0, even black against
// white. The pair of different sizes shares 8x16 pixels, two blocks.
TEST(Ssim, KnownValues) {
  LumaImage photo = luma_downscale(make_photo(64, 40, Scene::Detailed));
  LumaImage edge_changed = flat_luma(9, 9, 50);
  for (std::uint32_t y = 0; y < 9; ++y) edge_changed.samples[y * 9 + 8] = 250;  // the column past the last block
  LumaImage bottom_changed = flat_luma(16, 9, 50);
  for (std::uint32_t x = 0; x < 16; ++x) bottom_changed.samples[8 * 16 + x] = 250;
  struct Case {
    const char* name;
    LumaImage x, y;
    double want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"identical photo", photo, photo, 1.0},
           {"flat 100 against flat 110", flat_luma(16, 16, 100), flat_luma(16, 16, 110), 0.9954764440915066},
           {"height below 8", flat_luma(64, 7, 0), flat_luma(64, 7, 255), 1.0},
           {"width below 8", flat_luma(7, 64, 0), flat_luma(7, 64, 255), 1.0},
           {"partial right blocks unused", flat_luma(9, 9, 50), edge_changed, 1.0},
           {"partial bottom blocks unused", flat_luma(16, 9, 50), bottom_changed, 1.0},
           {"different sizes compare the common region", flat_luma(16, 16, 100), flat_luma(8, 24, 110),
            0.9954764440915066},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(ssim_8x8(c.x, c.y), c.want);
  }
}

TEST(LumaDownscale, SizesSamplingAndWeights) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  // The longer side is brought down to 1024 and the other follows, rounded to the nearest: 2000 *
  // 1024 / 3000 = 682.67 gives 683, and 10 * 1024 / 3000 = 3.41 gives 3. Images already within
  // 1024 keep their size.
  for (auto [w, h, want_w, want_h] : std::initializer_list<Case>{
           {4000, 3000, 1024, 768}, {3000, 2000, 1024, 683}, {1025, 10, 1024, 10}, {10, 3000, 3, 1024},
           {640, 480, 640, 480}, {1, 1, 1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    LumaImage out = luma_downscale(flat_rgb(w, h, 0, 0, 0));
    EXPECT_EQ(out.width, want_w);
    EXPECT_EQ(out.height, want_h);
  }
  EXPECT_EQ(luma_downscale(flat_rgb(2, 2, 255, 255, 255)).samples[0], 255);
  EXPECT_EQ(luma_downscale(flat_rgb(2, 2, 10, 20, 30)).samples[0], 18);  // 2.99 + 11.74 + 3.42
  EXPECT_EQ(luma_downscale(flat_rgb(2, 2, 0, 0, 1)).samples[0], 0);     // 0.114 rounds down

  // Nearest neighbour at floor(x * scale): a 3072-wide ramp (scale 3) keeps every third column.
  RgbImage ramp = flat_rgb(3072, 8, 0, 0, 0);
  // Taking the remainder by 251 keeps values within a byte and makes neighbouring columns differ,
  // so sampling one column off would show.
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 3072; ++x)
      for (int c = 0; c < 3; ++c) ramp.pixels[(y * 3072 + x) * 3 + c] = std::uint8_t(x % 251);
  LumaImage out = luma_downscale(ramp);
  ASSERT_EQ(out.width, 1024u);
  // 8 rows divided by the scale of 3 are 2.67, rounded to 3.
  ASSERT_EQ(out.height, 3u);
  for (std::uint32_t x : {0u, 1u, 100u, 1023u}) EXPECT_EQ(out.samples[x], (x * 3) % 251) << x;
}

TEST(LumaDownscale, StreamingDecodeMatchesTheWholeImage) {
  // Two of the sizes are reduced and 700x500 is not; 1500x7 has fewer rows than one 8x8 block.
  for (auto [w, h] : {std::pair{2100u, 1300u}, std::pair{700u, 500u}, std::pair{1500u, 7u}}) {
    Bytes jpeg = encode(make_photo(w, h, Scene::Detailed), 80);
    auto whole = decode_jpeg_rgb(jpeg);
    ASSERT_TRUE(whole.ok());
    auto streamed = decode_luma_downscale(jpeg);
    ASSERT_TRUE(streamed.ok());
    LumaImage direct = luma_downscale(*whole);
    EXPECT_EQ(streamed->width, direct.width);
    EXPECT_EQ(streamed->height, direct.height);
    EXPECT_EQ(streamed->samples, direct.samples);
  }
}

// ffmpeg's ssim filter is an independent implementation of the same measure. It slides its 8x8
// windows by 4 pixels and uses sample rather than population statistics, so on a photo the two
// agree closely but not exactly; a wrong constant, moment or block layout would be far off.
std::string write_pgm(const fs::path& path, const LumaImage& img) {
  // Binary PGM: a text header with size and maximum value, then one raw byte per sample, row by
  // row.
  std::string header = "P5\n" + std::to_string(img.width) + " " + std::to_string(img.height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), img.samples.begin(), img.samples.end());
  write_file(path, bytes);
  return path.string();
}

double ffmpeg_ssim(const fs::path& a, const fs::path& b) {
  // The paths stand in single quotes, so they must not contain one themselves. ffmpeg prints its
  // summary on standard error, hence the redirection into the pipe.
  std::string command = "ffmpeg -hide_banner -nostats -i '" + a.string() + "' -i '" + b.string() +
                        "' -lavfi ssim -f null - 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("All:([0-9.]+)"))) {
    // Puts all the output into the failure, so a missing ffmpeg or a rejected input explains
    // itself.
    ADD_FAILURE() << out;
    return -1;
  }
  return std::stod(m[1]);
}

TEST(Ssim, AgreesWithFfmpegOnPhotos) {
  TempDir dir;
  RgbImage photo = make_photo(1600, 1000, Scene::Detailed);
  LumaImage reference = luma_downscale(photo);
  for (int quality : {10, 30, 60, 90}) {
    SCOPED_TRACE(quality);
    // Reference and candidate both come from 1600x1000 and are reduced to 1024x640; the filter
    // needs two inputs of equal size.
    auto candidate = decode_luma_downscale(encode(photo, quality));
    ASSERT_TRUE(candidate.ok());
    double ours = ssim_8x8(reference, *candidate);
    double theirs = ffmpeg_ssim(write_pgm(dir / "a.pgm", reference), write_pgm(dir / "b.pgm", *candidate));
    EXPECT_NEAR(ours, theirs, 0.004);
  }
}

}  // namespace
}  // namespace vamoli::optimize
