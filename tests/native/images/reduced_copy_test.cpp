/*
 * Checks the smaller JPEG copies that reduced_copy keeps in a cache folder. Its answer has two
 * layers: the outer one tells success from failure, the inner one is empty when the original
 * should be used as it is. The tests decode the copy to check size and orientation, and compare
 * paths and file metadata to tell a reused copy from a new one.
 */
#include "images/reduced_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/image_fixtures.h"
#include "images/codec.h"
#include "support.h"

namespace vamoli::images {
namespace {

using namespace vamoli::images::testing;

RgbImage decoded(const fs::path& path) {
  auto image = decode_image_file(path.string(), "jpg");
  EXPECT_TRUE(image) << (image ? "" : image.error().message);
  return image ? std::move(*image) : RgbImage{};
}

TEST(ReducedCopy, DecodesAtTheSizeThePageDraws) {
  TempDir dir;
  const fs::path cache = dir / "preview";
  struct Case {
    std::uint32_t width, height;
    int orientation;
    std::uint32_t side;
    std::uint32_t want_w, want_h;
    int quarter;  // where the marker lies after the orientation
  };
  // The side asked for is the shorter one after the turn, and the longer one follows: 1200x800 at
  // 200 gives 300x200. For 1000x700 at 333 the width is 1000 × 333 / 700 = 475.7, rounded to 476.
  for (const auto& c : std::vector<Case>{
           {1200, 800, 1, 200, 300, 200, 0},
           {800, 1200, 1, 256, 256, 384, 0},
           {1200, 800, 6, 200, 200, 300, 1},  // turned a quarter clockwise
           {1000, 700, 1, 333, 476, 333, 0},  // the shorter side never falls short
       }) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " side " + std::to_string(c.side));
    const auto source = dir / ("o" + std::to_string(c.width) + "-" + std::to_string(c.orientation) + ".JPG");
    write_jpeg(source, marker_image(c.width, c.height), c.orientation);
    auto copy = reduced_copy(source, c.side, cache);
    ASSERT_TRUE(copy) << copy.error().message;
    // The outer check is for an error, this one for a copy having been made; only then may the
    // path be read.
    ASSERT_TRUE(*copy);
    EXPECT_EQ((*copy)->parent_path(), cache);
    auto image = decoded(**copy);
    EXPECT_EQ(image.width, c.want_w);
    EXPECT_EQ(image.height, c.want_h);
    EXPECT_EQ(brightest_quarter(image), c.quarter);
  }
}

TEST(ReducedCopy, MakesACopyOnceAndANewOneForAChangedSource) {
  TempDir dir;
  const fs::path cache = dir / "preview";
  const auto source = dir / "a.jpg";
  write_jpeg(source, photo_like_image(900, 600));
  auto first = reduced_copy(source, 200, cache);
  ASSERT_TRUE(first && *first);
  struct stat before {};
  ASSERT_EQ(::stat((*first)->c_str(), &before), 0);
  auto again = reduced_copy(source, 200, cache);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, **first);
  struct stat after {};
  ASSERT_EQ(::stat((*again)->c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // served from the cache, not written again
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // The side belongs to the cache name, so two sizes of one source live side by side.
  auto other_side = reduced_copy(source, 300, cache);
  ASSERT_TRUE(other_side && *other_side);
  EXPECT_NE(**other_side, **first);

  write_jpeg(source, photo_like_image(1200, 600));
  auto changed = reduced_copy(source, 200, cache);
  ASSERT_TRUE(changed && *changed);
  EXPECT_NE(**changed, **first);
  // Only the new 1200x600 source gives 400 wide at side 200; the old 900x600 one gave 300.
  EXPECT_EQ(decoded(**changed).width, 400u);
}

TEST(ReducedCopy, LeavesTheOriginalWhereNoCopyHelps) {
  TempDir dir;
  const fs::path cache = dir / "preview";
  write_jpeg(dir / "small.jpg", marker_image(300, 200));
  write_png(dir / "art.png", marker_image(1200, 800));
  write_file(dir / "broken.jpg", "not a jpeg");
  // Success without a copy: the first picture's shorter side is already 200, and the second is a
  // PNG.
  for (const auto* name : {"small.jpg", "art.png"}) {
    SCOPED_TRACE(name);
    auto copy = reduced_copy(dir / name, 200, cache);
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_FALSE(*copy);
  }
  // These are errors, not empty answers. A side of 0 is refused even for a picture that needs no
  // copy.
  EXPECT_FALSE(reduced_copy(dir / "broken.jpg", 200, cache));
  EXPECT_FALSE(reduced_copy(dir / "missing.jpg", 200, cache));
  EXPECT_FALSE(reduced_copy(dir / "small.jpg", 0, cache));
  EXPECT_FALSE(fs::exists(cache) && !fs::is_empty(cache));
}

}  // namespace
}  // namespace vamoli::images
