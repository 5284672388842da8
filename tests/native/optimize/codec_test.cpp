/*
 * Runs generated photos through the JPEG encoder and decoder in memory, then looks at the
 * resulting bytes, metadata and pixels. Two tests encode one photo with different codings at the
 * same quality and compare tables, sizes or decoded pixels. Another decodes grey and CMYK files
 * made by plain libjpeg, and the last one damages good files to see which error comes back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <cstdlib>

#include <jpeglib.h>

#include "fixtures.h"
#include "optimize/jpeg_codec.h"

namespace vamoli::optimize {
namespace {

using namespace testing;

// A JPEG in another colour layout than YCbCr, written with libjpeg directly. CMYK is stored the
// way Adobe's programs do: inverted, with an Adobe marker.
Bytes encode_layout(J_COLOR_SPACE space, std::uint32_t width, std::uint32_t height, const Bytes& samples) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = space == JCS_CMYK ? 4 : 1;
  cinfo.in_color_space = space;
  // The file's colour space is derived here from in_color_space, so the input fields above must be
  // set first. The quality has to follow, or the defaults would overwrite it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::size_t row = std::size_t{width} * cinfo.input_components;
  while (cinfo.next_scanline < height) {
    // libjpeg takes a non-const row pointer but only reads through it. Each write advances
    // next_scanline; with 16-pixel CMYK rows, scanline 3 starts at sample 3 * 64 = 192.
    auto* p = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * row);
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest was given a null buffer, so libjpeg allocated one with malloc, and
  // jpeg_finish_compress set its final address and size. jpeg_destroy_compress does not free it,
  // hence the copy and the free.
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

TEST(Codec, QuickAndFullShareTheirQuantisation) {
  // The search relies on this: a quick candidate predicts the full one at the same quality.
  RgbImage photo = make_photo(333, 250, Scene::Detailed);
  for (int quality : {1, 20, 50, 82, 92, 100}) {
    SCOPED_TRACE(quality);
    Bytes quick = encode(photo, quality, Coding::Quick);
    Bytes full = encode(photo, quality, Coding::Full);
    EXPECT_EQ(quant_tables(quick), quant_tables(full));
    EXPECT_FALSE(progressive(quick));
    EXPECT_TRUE(progressive(full));
    EXPECT_LT(full.size(), quick.size());
    EXPECT_TRUE(decode_jpeg_rgb(quick).ok());
    EXPECT_TRUE(decode_jpeg_rgb(full).ok());
  }
}

TEST(Codec, TrellisDecodesToTheFullEncodingsPixels) {
  // The search probes the full encoding's pixels with the Trellis coding: same coefficients,
  // another scan script, so the same pixels once decoded (and fewer scans, no search among them).
  for (auto [w, h, scene] : {std::tuple{333u, 250u, Scene::Detailed}, std::tuple{640u, 480u, Scene::Noise},
                             std::tuple{1200u, 800u, Scene::Flat}}) {
    RgbImage photo = make_photo(w, h, scene);
    for (int quality : {20, 50, 77, 87, 92}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " q" + std::to_string(quality));
      Bytes trellis = encode(photo, quality, Coding::Trellis);
      Bytes full = encode(photo, quality, Coding::Full);
      EXPECT_EQ(quant_tables(trellis), quant_tables(full));
      EXPECT_TRUE(progressive(trellis));
      auto a = decode_jpeg_rgb(trellis);
      auto b = decode_jpeg_rgb(full);
      ASSERT_TRUE(a.ok() && b.ok());
      // Both files come from the same photo, so one byte count serves both. The ASSERT must stay
      // ahead of this line, which dereferences a result.
      std::size_t bytes = std::size_t{a->height} * a->row_bytes();
      EXPECT_TRUE(std::equal(a->pixels.get(), a->pixels.get() + bytes, b->pixels.get()));
    }
  }
}

TEST(Codec, WritesSegmentsInOrderAndTheDensity) {
  std::vector<MetadataSegment> segments = {{SegmentKind::App1, text("Exif\0\0one")},
                                           {SegmentKind::App2, icc_payload("RGB ")},
                                           {SegmentKind::App1, text("http://ns.adobe.com/xap/1.0/\0<x/>")}};
  for (auto coding : {Coding::Quick, Coding::Full}) {
    auto out = encode_jpeg(make_photo(40, 30, Scene::Flat), 80, segments, Density{1, 300, 300}, coding);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(collect_metadata_segments(*out), segments);
    EXPECT_EQ(jfif_density(*out), (Density{1, 300, 300}));
  }
  auto plain = encode_jpeg(make_photo(40, 30, Scene::Flat), 80, {}, std::nullopt, Coding::Full);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(jfif_density(*plain), (Density{0, 1, 1}));  // the encoder's own JFIF header
}

TEST(Codec, ConvertsGreyAndCmykToRgb) {
  // At quality 100 each quantisation step is 1, and a flat block has only a DC term, (77 - 128) *
  // 8 = -408, which survives exactly. That is why grey is compared without a tolerance.
  Bytes grey(16 * 8, 77);
  auto g = decode_jpeg_rgb(encode_layout(JCS_GRAYSCALE, 16, 8, grey));
  ASSERT_TRUE(g.ok()) << g.error().message;
  EXPECT_EQ((std::vector<int>{g->pixels[0], g->pixels[1], g->pixels[2]}), (std::vector<int>{77, 77, 77}));

  // Stored inverted, a K of 255 leaves the other inks untouched: red is 200 * 255 / 255 = 200, and
  // likewise 100 and 50. The tolerance of 2 leaves room for rounding.
  Bytes cmyk;
  for (int i = 0; i < 16 * 8; ++i) cmyk.insert(cmyk.end(), {200, 100, 50, 255});  // Adobe-inverted, no black ink
  auto c = decode_jpeg_rgb(encode_layout(JCS_CMYK, 16, 8, cmyk));
  ASSERT_TRUE(c.ok()) << c.error().message;
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(c->pixels[ch], (std::array{200, 100, 50})[ch], 2);
}

TEST(Codec, RefusesWhatIsNotAWholeJpeg) {
  Bytes baseline = encode(make_photo(320, 240, Scene::Detailed), 90, Coding::Quick);
  // This name hides the fixture function progressive() for the rest of the test.
  Bytes progressive = encode(make_photo(320, 240, Scene::Detailed), 90, Coding::Full);
  auto cut = [](const Bytes& b, double keep) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(b.size() * keep)); };
  // Puts FF D9, the end-of-image marker, over two bytes in the middle and keeps the size: in a
  // file of 10001 bytes, offsets 5000 and 5001. Working on a copy leaves baseline whole for the
  // last checks.
  Bytes marker_in_scan = baseline;
  std::fill(marker_in_scan.begin() + marker_in_scan.size() / 2, marker_in_scan.begin() + marker_in_scan.size() / 2 + 2,
            0xFF);
  marker_in_scan[marker_in_scan.size() / 2 + 1] = 0xD9;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* want_prefix;
  };
  // Input that does not start as a JPEG gets the first message; files that start well but end
  // early get the second. Losing just the two-byte end marker is enough to be refused.
  for (const auto& c : std::initializer_list<Case>{
           {"empty", {}, "JPEG inválido: "},
           {"a PNG", text("\x89PNG\r\n\x1a\n0000000000000000"), "JPEG inválido: "},
           {"header only", cut(baseline, 0.05), "Falha ao decodificar JPEG: "},
           {"baseline cut in the middle", cut(baseline, 0.6), "Falha ao decodificar JPEG: "},
           {"baseline without its end marker", Bytes(baseline.begin(), baseline.end() - 2),
            "Falha ao decodificar JPEG: "},
           {"progressive cut in the middle", cut(progressive, 0.6), "Falha ao decodificar JPEG: "},
           {"end marker inside the scan", marker_in_scan, "Falha ao decodificar JPEG: "},
       }) {
    SCOPED_TRACE(c.name);
    auto got = decode_jpeg_rgb(c.bytes);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message.rfind(c.want_prefix, 0), 0u) << got.error().message;
  }
  EXPECT_TRUE(decode_jpeg_rgb(baseline).ok());
  EXPECT_TRUE(decode_jpeg_rgb(progressive).ok());
}

}  // namespace
}  // namespace vamoli::optimize
