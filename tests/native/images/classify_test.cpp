/*
 * Checks how file names are sorted into images, raw files and folders to skip, and how the results
 * are written as JSON. The cases are mostly tables of input and expected answer, so a new rule
 * usually means a new row. The UTF-8 cases cover the text handling behind this: extensions are
 * compared in lower case, and bytes that are not valid UTF-8 are either replaced or refused,
 * depending on the function.
 */
#include "images/classify.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vamoli::images {
namespace {

TEST(Classify, ExtensionAndStemOfNames) {
  struct Case {
    const char* path;
    // No extension and an empty one are different answers: "/f/noext" gives nullopt, while "/f/a."
    // gives an empty string.
    std::optional<std::string_view> ext;
    const char* stem;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"/f/a.b.JPG", "JPG", "a.b"},
           {"/f/.jpg", std::nullopt, ".jpg"},  // the only dot is the first character
           {"/f/.hidden.png", "png", ".hidden"},
           {"/f/noext", std::nullopt, "noext"},
           {"/f/a.", "", "a"},
           {"/dir.jpg/raw", std::nullopt, "raw"},  // only the last component counts
           {"IMG_1.CR3", "CR3", "IMG_1"},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(extension_of(c.path), c.ext);
    EXPECT_EQ(stem_of(c.path), c.stem);
  }
}

// In the rows below each raw extension also counts as an image, but not the reverse: "nef" is
// both, "JPG" is an image only. Blanks are not trimmed, so "jpg " matches neither set.
TEST(Classify, ComparesFullyLowerCasedExtensions) {
  struct Case {
    std::string ext;
    bool image;
    bool raw;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"JPG", true, false},
           {"Heic", true, false},
           {"nef", true, true},
           {"3FR", true, true},
           {"\xE2\x84\xAA" "DC", true, true},  // KELVIN SIGN lower-cases to "k"
           {"gif", false, false},             // not in either set
           {"jpg ", false, false},
           {"", false, false},
           {"jp\xFFg", false, false},  // not valid UTF-8
       }) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(is_image_ext(c.ext), c.image);
    EXPECT_EQ(is_raw_ext(c.ext), c.raw);
  }
  EXPECT_TRUE(path_is_raw("/x/IMG.NEF"));
  // Only the file's own name decides; a folder called "x.nef" does not make its contents raw.
  EXPECT_FALSE(path_is_raw("/x.nef/IMG"));
}

// A leading dot or a final ".lrdata" in any letter case means skip. The suffix needs its dot and
// has to come last, so "lrdata" and "x.lrdata.bak" are kept.
TEST(Classify, SkipsDotAndLightroomFolders) {
  for (auto [name, skipped] : std::initializer_list<std::pair<const char*, bool>>{
           {".git", true}, {"Catalog Previews.lrdata", true}, {"x.LRDATA", true}, {"x.lrdata.bak", false},
           {"fotos", false}, {"lrdata", false}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_skipped_entry(name), skipped);
  }
}

TEST(Classify, ReplacesInvalidUtf8AndLowerCasesUnicode) {
  // The literal is split because a hex escape takes every hex digit after it, and "b" is one.
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");  // one maximal prefix, one replacement
  EXPECT_EQ(lossy_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong: two bytes, two
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(lower_utf8("FOTO_\xC3\x87\xC3\x83O"), "foto_\xC3\xA7\xC3\xA3o");
  // Lower-casing refuses invalid bytes with nullopt, where lossy_utf8 would replace them.
  EXPECT_EQ(lower_utf8("\xFF"), std::nullopt);
}

TEST(Classify, WritesImageMatchKeysInOrder) {
  const ImageMatch matches[] = {{"/a/IMG_1.CR3", "img_1", "cr3", true, 42}};
  // The comparison is on the dumped text, so the order of the keys counts as well as their values.
  EXPECT_EQ(serialize_image_matches(matches).dump(),
            R"([{"path":"/a/IMG_1.CR3","stem":"img_1","ext":"cr3","isRaw":true,"size":42}])");
}

}  // namespace
}  // namespace vamoli::images
