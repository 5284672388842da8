/*
 * Runs the preview functions on real files that each test writes into its own temporary folder,
 * and judges them by what comes back: a data URL, a cached JPEG or an error text. Pictures come
 * from fixtures with one bright quarter, so decoding the result and asking brightest_quarter shows
 * whether the orientation was followed, while width and height show the scaling. Error texts are
 * part of the contract. They are compared whole where the text is fixed and by prefix where a
 * decoder or the system supplies the tail.
 */
#include "images/preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <set>
#include <vector>

#include "fixtures/image_fixtures.h"
#include "images/base64.h"
#include "images/codec.h"
#include "images/file_io.h"
#include "support.h"

namespace vamoli::images {
namespace {

using namespace vamoli::images::testing;
constexpr std::string_view kJpegHead = "data:image/jpeg;base64,";

// Extends an empty file with ftruncate instead of writing it, so files of hundreds of megabytes
// cost little time and, where the file system supports holes, little disk. They read back as
// zeros. A failed ASSERT leaves only this helper, not the test that called it.
void make_sparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// The picture inside a JPEG data URL.
RgbImage decode_jpeg_url(const TempDir& tmp, const std::string& url) {
  // The checks here are EXPECT because gtest's fatal assertions work only in functions that return
  // void. The cut to 60 characters keeps a failure from printing a whole picture.
  EXPECT_TRUE(url.starts_with(kJpegHead)) << url.substr(0, 60);
  auto bytes = base64_decode(std::string_view(url).substr(kJpegHead.size()));
  EXPECT_TRUE(bytes.ok());
  write_file(tmp.path() / "decoded.jpg", *bytes);
  auto image = decode_image_file(tmp / "decoded.jpg", "jpg");
  EXPECT_TRUE(image.ok()) << image.error().message;
  // An undecodable picture becomes an empty RgbImage, so the caller's size checks fail too instead
  // of reading a missing value.
  return image.ok() ? std::move(*image) : RgbImage{};
}

TEST(ImageDataUrl, LabelsBytesByExtensionAndSendsThemUnchanged) {
  TempDir tmp;
  // The length is given because the text starts with a NUL, where a plain C string conversion
  // would stop at once. 25 is the 24 bytes written here plus the literal's own terminator.
  const std::string bytes("\x00\x01 not really an image \xFF", 25);
  // Letter case does not matter, and whatever has no known extension is labelled image/jpeg: an
  // unlisted type, no extension, a name that is only a dot and letters, and an extension with a
  // byte that is not valid UTF-8.
  for (auto [name, mime] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Foto.PNG", "image/png"},   {"a.tif", "image/tiff"},  {"b.TIFF", "image/tiff"},
           {"c.gif", "image/gif"},      {"d.WebP", "image/webp"}, {"e.bmp", "image/bmp"},
           {"f.heic", "image/jpeg"},    {"g.jpeg", "image/jpeg"}, {"noext", "image/jpeg"},
           {".png", "image/jpeg"},      {"h.p\xFFng", "image/jpeg"}}) {
    SCOPED_TRACE(name);
    write_file(tmp.path() / name, bytes);
    auto url = image_data_url(tmp / name);
    ASSERT_TRUE(url.ok()) << url.error().message;
    const std::string head = std::string("data:") + mime + ";base64,";
    ASSERT_TRUE(url->starts_with(head)) << url->substr(0, 40);
    EXPECT_EQ(base64_decode(url->substr(head.size())).value(), bytes);
  }
}

TEST(ImageDataUrl, AppliesItsCapsAndReportsMissingFiles) {
  TempDir tmp;
  // The first cap is for ordinary images, the second for RAW files, and both are inclusive: 10
  // bytes of PNG pass and 11 do not. A 20-byte NEF passes its cap and fails only afterwards, in
  // the decoder, which is why it has another message.
  const FileCaps caps{10, 20};
  struct Case {
    const char* name;
    std::size_t size;
    const char* error;  // nullptr: read; "" prefix check below
  };
  for (const auto& c : std::initializer_list<Case>{
           {"at-cap.png", 10, nullptr},
           {"over-cap.png", 11, "Imagem muito grande."},
           {"over-cap.NEF", 21, "Imagem muito grande."},
           {"at-cap.NEF", 20, "Não foi possível decodificar o RAW: "},  // the RAW cap lets it through
       }) {
    SCOPED_TRACE(c.name);
    write_file(tmp.path() / c.name, std::string(c.size, 'z'));
    auto url = image_data_url(tmp / c.name, caps);
    if (c.error == nullptr) {
      EXPECT_TRUE(url.ok());
    } else {
      ASSERT_FALSE(url.ok());
      EXPECT_TRUE(url.error().message.starts_with(c.error)) << url.error().message;
    }
  }
  EXPECT_EQ(image_data_url(tmp / "missing.png").error().message,
            "Não foi possível abrir a imagem: No such file or directory");
  // A folder fails with the read message, not with the open message a missing file gets.
  EXPECT_TRUE(image_data_url(tmp.path().string()).error().message.starts_with("Não foi possível ler a imagem: "));
}

TEST(ImageDataUrl, KeepsTheRealCapsInBytes) {
  TempDir tmp;
  // The default caps are 120 MiB (120 × 1,048,576 = 125,829,120) and 300 MiB (314,572,800). Each
  // pair of files lies exactly on a cap and one byte above it, so a cap counted in decimal
  // megabytes or compared with the wrong operator shows up.
  make_sparse(tmp / "big.png", 125'829'120);
  make_sparse(tmp / "bigger.png", 125'829'121);
  make_sparse(tmp / "big.NEF", 314'572'800);
  make_sparse(tmp / "bigger.NEF", 314'572'801);
  // Zeros are accepted because an ordinary image is encoded without being decoded. The NEF on its
  // cap does reach the decoder, so there the decode error is the proof that the cap let it
  // through.
  EXPECT_TRUE(image_data_url(tmp / "big.png").ok());
  EXPECT_EQ(image_data_url(tmp / "bigger.png").error().message, "Imagem muito grande.");
  EXPECT_TRUE(image_data_url(tmp / "big.NEF").error().message.starts_with("Não foi possível decodificar o RAW: "));
  EXPECT_EQ(image_data_url(tmp / "bigger.NEF").error().message, "Imagem muito grande.");
}

TEST(RawPreview, ClampsTheLongSide) {
  // No size means 512; anything else is held between 64 and 2048. The last case, 2^40, has 32 low
  // zero bits: narrowed to 32 bits before the clamp it would become 0 and give 64 instead of 2048.
  for (auto [max, want] : std::initializer_list<std::pair<std::optional<std::uint64_t>, std::uint32_t>>{
           {std::nullopt, 512}, {0, 64}, {10, 64}, {64, 64}, {700, 700}, {2048, 2048}, {5000, 2048}, {1ull << 40, 2048}}) {
    EXPECT_EQ(thumb_long_side(max), want);
  }
}

TEST(RawPreview, RendersCameraRawAtTheAskedSize) {
  TempDir tmp;
  write_dng(tmp / "IMG_1.dng", 1024, 768);
  struct Case {
    std::optional<std::uint64_t> max;
    std::uint32_t width, height;
  };
  // The source is 4:3, so 700 gives 700 × 3 / 4 = 525. Asking for 5000 is clamped to 2048 but
  // still yields 1024x768, because a picture is never enlarged.
  for (const auto& c : std::initializer_list<Case>{
           {std::nullopt, 512, 384}, {0, 64, 48}, {700, 700, 525}, {5000, 1024, 768}}) {
    // An absent size shows in the trace as the largest 64-bit number, since -1 is converted to
    // unsigned.
    SCOPED_TRACE(c.max.value_or(-1));
    auto url = raw_thumb_data_url(tmp / "IMG_1.dng", c.max);
    ASSERT_TRUE(url.ok()) << url.error().message;
    auto image = decode_jpeg_url(tmp, *url);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(brightest_quarter(image), 0);
  }
  auto full = image_data_url(tmp / "IMG_1.dng");  // full size for editing
  ASSERT_TRUE(full.ok()) << full.error().message;
  auto image = decode_jpeg_url(tmp, *full);
  EXPECT_EQ(image.width, 1024u);
  EXPECT_EQ(image.height, 768u);
}

// The developments the page reads through the asset scheme: a JPEG file in the cache folder,
// made once per file and size, made again when the file changes.
TEST(RawDevelopmentFile, DevelopsOnceIntoTheFolderAndAgainWhenTheFileChanges) {
  TempDir tmp;
  const auto raw = tmp / "IMG_1.dng";
  write_dng(raw, 1024, 768);
  // Neither cache nor preview exists yet, so the function has to create both levels.
  const auto folder = tmp / "cache/preview";
  struct Case {
    std::optional<std::uint64_t> max;
    std::uint32_t width, height;
  };
  std::vector<std::string> made;
  // An absent size means full size here, unlike raw_thumb_data_url, where it means 512. A given
  // size is clamped as for thumbnails, so 0 becomes 64x48.
  for (const auto& c : std::initializer_list<Case>{{std::nullopt, 1024, 768}, {256, 256, 192}, {0, 64, 48}}) {
    SCOPED_TRACE(c.max.value_or(-1));
    auto file = raw_development_file(raw, c.max, folder);
    ASSERT_TRUE(file.ok()) << file.error().message;
    EXPECT_TRUE(file->starts_with(folder + "/raw-") && file->ends_with(".jpg")) << *file;
    auto image = decode_image_file(*file, "jpg");
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    made.push_back(*file);
  }
  // Three distinct names prove that the size is part of the name; otherwise one size could be
  // answered with the file of another.
  EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), 3u);

  // Asked again: the same file, not developed anew (a development would replace it).
  write_file(made[0], "kept");
  EXPECT_EQ(raw_development_file(raw, std::nullopt, folder).value(), made[0]);
  EXPECT_EQ(read_file_bytes(made[0]).value(), "kept");

  // The file changed: another development.
  write_dng(raw, 640, 480);
  auto changed = raw_development_file(raw, std::nullopt, folder);
  ASSERT_TRUE(changed.ok()) << changed.error().message;
  // The new name is what keeps the old file, now holding "kept", from being served for the changed
  // source.
  EXPECT_NE(*changed, made[0]);
  EXPECT_EQ(decode_image_file(*changed, "jpg").value().width, 640u);
}

TEST(RawDevelopmentFile, AppliesTheFullSizeCapAndTellsFailures) {
  TempDir tmp;
  const auto folder = tmp / "preview";
  write_file(tmp.path() / "big.NEF", std::string(21, 'z'));
  const FileCaps caps{10, 20};
  // 21 bytes exceed the RAW cap of 20, and without a size that cap applies.
  EXPECT_EQ(raw_development_file(tmp / "big.NEF", std::nullopt, folder, caps).error().message, "Imagem muito grande.");
  // A thumbnail has no cap; this one is no RAW at all.
  EXPECT_TRUE(raw_development_file(tmp / "big.NEF", 256, folder, caps).error().message.starts_with(
      "Não foi possível decodificar o RAW: "));
  EXPECT_EQ(raw_development_file(tmp / "missing.dng", std::nullopt, folder).error().message,
            "Não foi possível abrir a imagem: No such file or directory");
  // The folder may have been created, but none of the three failures may leave a file in it, where
  // a later call could take it for a finished development.
  EXPECT_FALSE(fs::exists(folder) && !fs::is_empty(folder));
}

TEST(RawPreview, FollowsTheOrientationTag) {
  TempDir tmp;
  struct Case {
    int orientation;
    std::uint32_t width, height;
    int quarter;
  };
  // Orientation 3 is a half turn and moves the bright quarter from 0 to the opposite one, 3. Tags
  // 6 and 8 are quarter turns, clockwise to 1 and counter-clockwise to 2, and swap width and
  // height.
  for (const auto& c : std::initializer_list<Case>{{1, 256, 192, 0}, {3, 256, 192, 3}, {6, 192, 256, 1}, {8, 192, 256, 2}}) {
    SCOPED_TRACE(c.orientation);
    const std::string path = tmp / ("r" + std::to_string(c.orientation) + ".DNG");
    write_dng(path, 256, 192, c.orientation);
    auto image = decode_jpeg_url(tmp, raw_thumb_data_url(path, 2048).value());
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(brightest_quarter(image), c.quarter);
  }
}

TEST(RawPreview, FallsBackToTheFormatTheExtensionNames) {
  TempDir tmp;
  const RgbImage marker = marker_image(160, 120);
  write_jpeg(tmp / "a.jpg", marker);
  // The trailing number is the orientation tag: 6 here and 8 for the TIFF below. Both must come
  // out as 120x160, with the marker moved as for a RAW file.
  write_jpeg(tmp / "rotated.JPEG", marker, 6);
  write_png(tmp / "b.png", marker);
  write_tiff(tmp / "c.tif", marker);
  write_tiff(tmp / "rotated.tiff", marker, 8);
  write_gif(tmp / "d.gif", marker);
  write_webp(tmp / "e.webp", marker);
  struct Case {
    const char* name;
    std::uint32_t width, height;
    int quarter;
  };
  for (const auto& c : std::initializer_list<Case>{{"a.jpg", 160, 120, 0},
                                                   {"rotated.JPEG", 120, 160, 1},
                                                   {"b.png", 160, 120, 0},
                                                   {"c.tif", 160, 120, 0},
                                                   {"rotated.tiff", 120, 160, 2},
                                                   {"d.gif", 160, 120, 0},
                                                   {"e.webp", 160, 120, 0}}) {
    SCOPED_TRACE(c.name);
    auto url = raw_thumb_data_url(tmp / c.name, 2048);
    ASSERT_TRUE(url.ok()) << url.error().message;
    auto image = decode_jpeg_url(tmp, *url);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(brightest_quarter(image), c.quarter);
  }

  // A thumbnail of a large JPEG is decoded at a reduced scale first; the result is the same.
  auto small = decode_jpeg_url(tmp, raw_thumb_data_url(tmp / "rotated.JPEG", 0).value());
  // Size 0 is raised to 64 for the long side: 160 shrinks to 64, a factor of 0.4, and 120 to 48.
  // Width is the shorter side because the tag turned the picture.
  EXPECT_EQ(small.width, 48u);
  EXPECT_EQ(small.height, 64u);
  EXPECT_EQ(brightest_quarter(small), 1);

  // No decoder reads these: the content is never sniffed, the extension decides.
  std::filesystem::copy_file(tmp / "b.png", tmp / "b.cr2");
  std::filesystem::copy_file(tmp / "b.png", tmp / "b.bmp");
  write_file(tmp.path() / "noise.nef", std::string(4096, '\x5A'));
  for (const char* name : {"b.cr2", "b.bmp", "noise.nef", "missing.jpg"}) {
    SCOPED_TRACE(name);
    auto url = raw_thumb_data_url(tmp / name, std::nullopt);
    ASSERT_FALSE(url.ok());
    // A missing file fails when it is opened, before a decoder is tried, and so keeps the open
    // message.
    EXPECT_TRUE(url.error().message.starts_with(std::string_view(name) == "missing.jpg"
                                                    ? "Não foi possível abrir a imagem: "
                                                    : "Não foi possível decodificar o RAW: "))
        << url.error().message;
  }
}

}  // namespace
}  // namespace vamoli::images
