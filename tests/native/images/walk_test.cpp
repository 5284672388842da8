#include "images/walk.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "framework/asset_scope.h"
#include "support.h"

namespace vamoli::images {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// root/ holds every kind of name the walks tell apart, a chain 14 folders deep with "s.jpg" at
// each level, and a link back to root itself.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* rel : {"a.jpg", "b.JPG", "c.png", "a.b.JPG", "d.txt", ".hidden.jpg", ".jpg", "e.NEF",
                            "IMG_0001.jpg", "img_0001.CR3", "IMG_0001.txt", "sub/f.jpg", ".dot/g.jpg",
                            "Lib.LRDATA/h.jpg", "sub.lrdata.old/i.jpg"})
      write_file(root / rel);
    fs::create_directory(root / "folder.jpg");  // a folder with an image name
    std::string deep = "deep";
    for (int level = 1; level <= 14; ++level) {
      write_file(root / (deep + "/s.jpg"));
      deep += "/d";
    }
    fs::create_directory_symlink(root, root / "sub" / "loop");
    fs::create_symlink(root / "a.jpg", root / "link.jpg");
  }

  std::string at(std::string_view rel) const { return (root / rel).string(); }
  Paths at(std::initializer_list<std::string_view> rels) const {
    Paths out;
    for (auto rel : rels) out.push_back(at(rel));
    return out;
  }
  // The first depth levels of the deep chain.
  Paths deep(int levels, std::string rel = "") const {
    Paths out;
    rel += "deep";
    for (int i = 0; i < levels; ++i, rel += "/d") out.push_back(at(rel + "/s.jpg"));
    return out;
  }

  TempDir tmp;
  fs::path root = tmp.path() / "root";
};

Paths concat(std::initializer_list<Paths> parts) {
  Paths out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(Tree, ExpandsDroppedPaths) {
  struct Case {
    const char* name;
    Paths paths;
    Paths exts;
    Paths want;
    std::size_t cap = kMaxDroppedPaths;
  };
  const Case cases[] = {
      // Files before sub-folders, 11 levels below the dropped folder; no dot files, dot folders,
      // .lrdata folders, and no second visit through the link back to root.
      {"folder",
       {at("")},
       {".JPG", "Png"},
       concat({at({"IMG_0001.jpg", "a.b.JPG", "a.jpg", "b.JPG", "c.png", "link.jpg"}), deep(11),
               at({"sub/f.jpg", "sub.lrdata.old/i.jpg"})})},
      // Dropping sub starts a chain of its own: root is walked once below it, then not again.
      {"link to an ancestor",
       {at("sub")},
       {"..jPg"},
       concat({at({"sub/f.jpg", "sub/loop/IMG_0001.jpg", "sub/loop/a.b.JPG", "sub/loop/a.jpg", "sub/loop/b.JPG",
                   "sub/loop/link.jpg"}),
               deep(10, "sub/loop/"), at({"sub/loop/sub.lrdata.old/i.jpg"})})},
      {"dropped dot file", {at(".hidden.jpg")}, {"jpg"}, {at(".hidden.jpg")}},
      {"dropped dot folder", {at(".dot")}, {"jpg"}, {at(".dot/g.jpg")}},
      {"no extension", {at(".jpg"), at("d.txt")}, {"jpg", "txt"}, {at("d.txt")}},
      {"folder then its file", {at(".dot"), at(".dot/g.jpg")}, {"jpg"}, {at(".dot/g.jpg")}},
      {"file then its folder", {at("c.png"), at("")}, {"png"}, {at("c.png")}},
      {"empty exts", {at("")}, {}, {}},
      {"missing and special", {at("missing"), "/dev/null"}, {"jpg"}, {}},
      {"raw", {at("e.NEF")}, {"nef"}, {at("e.NEF")}},
      {"cap", {at("")}, {"jpg"}, at({"IMG_0001.jpg", "a.b.JPG", "a.jpg"}), 3},
      {"cap counts repeats", {at("a.jpg"), at("a.jpg"), at("b.JPG")}, {"jpg"}, {at("a.jpg")}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expand_paths(c.paths, c.exts, c.cap), c.want);
  }
}

TEST_F(Tree, ListsOneFolderAndReportsUnreadableOnes) {
  auto listed = list_folder_images(at(""));
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(*listed, at({".hidden.jpg", "IMG_0001.jpg", "a.b.JPG", "a.jpg", "b.JPG", "c.png", "e.NEF",
                         "img_0001.CR3", "link.jpg"}));
  for (const char* rel : {"a.jpg", "missing"}) {
    SCOPED_TRACE(rel);
    auto failed = list_folder_images(at(rel));
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().message.starts_with("Não foi possível ler a pasta: ")) << failed.error().message;
  }
  EXPECT_EQ(list_folder_images(at("a.jpg")).error().message, "Não foi possível ler a pasta: Not a directory");
}

TEST_F(Tree, FindsByStem) {
  auto paths_of = [](const std::vector<ImageMatch>& matches) {
    Paths out;
    for (const auto& m : matches) out.push_back(m.path);
    return out;
  };
  struct Case {
    const char* name;
    Paths dirs;
    Paths stems;
    std::optional<std::uint64_t> max_depth;
    Paths want;
  };
  const Case cases[] = {
      {"depth absent", {at("deep")}, {"S"}, std::nullopt, deep(6)},
      {"depth 0 reads one level", {at("deep")}, {"s"}, 0, deep(1)},
      {"depth 40 reads 12", {at("deep")}, {"s"}, 40, deep(12)},
      {"dot names match, dot folders are not entered", {at("")}, {".hidden", "g", "h", "i"}, 2, at({".hidden.jpg", "sub.lrdata.old/i.jpg"})},
      {"a folder is no photo", {at("")}, {"folder"}, 1, {}},
      {"repeated folders repeat matches", {at("sub"), at("sub")}, {"f"}, 1, at({"sub/f.jpg", "sub/f.jpg"})},
      {"the link back to root is not followed twice", {at("")}, {"f"}, 12, at({"sub/f.jpg"})},
      {"empty stems read nothing", {at("missing")}, {}, std::nullopt, {}},
      {"stems are not trimmed", {at("")}, {" a"}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paths want = c.want;
    std::sort(want.begin(), want.end());  // one sort by path at the end
    EXPECT_EQ(paths_of(*find_by_stems(c.dirs, c.stems, stem_search_depth(c.max_depth))), want);
  }

  auto matches = *find_by_stems({at("")}, {"IMG_0001", "link"}, 1);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(serialize_image_matches(matches).dump(),
            Json::array({{{"path", at("IMG_0001.jpg")}, {"stem", "img_0001"}, {"ext", "jpg"}, {"isRaw", false}, {"size", 1}},
                         {{"path", at("img_0001.CR3")}, {"stem", "img_0001"}, {"ext", "cr3"}, {"isRaw", true}, {"size", 1}},
                         // a link's own size: the length of the path it holds
                         {{"path", at("link.jpg")}, {"stem", "link"}, {"ext", "jpg"}, {"isRaw", false},
                          {"size", at("a.jpg").size()}}})
                .dump());
}

TEST(FindByStems, GivesUpWhenAskedToStop) {
  TempDir tmp;
  for (int i = 0; i < 5; ++i) write_file(tmp.path() / ("x" + std::to_string(i)) / "p.jpg");
  int asked = 0;
  // Stops at the third folder entry it meets: no partial answer.
  EXPECT_FALSE(find_by_stems({tmp / ""}, {"p"}, 6, 100, [&] { return ++asked >= 3; }).has_value());
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(find_by_stems({tmp / ""}, {"p"}, 6, 100, [] { return false; })->size(), 5u);
}

TEST(FindByStems, StopsAtTheCap) {
  TempDir tmp;
  for (int i = 0; i < 5; ++i) write_file(tmp.path() / ("x" + std::to_string(i)) / "p.jpg");
  EXPECT_EQ(find_by_stems({tmp / ""}, {"p"}, 6, 3)->size(), 3u);
  EXPECT_EQ(stem_search_depth(5), 5u);
}

TEST(ExpandPaths, AnswersTheFirst50000OfALargerDrop) {
  TempDir tmp;
  for (int i = 0; i <= 50000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.jpg", i);
    write_file(tmp.path() / name, "");
  }
  auto got = expand_paths({tmp / "", tmp / "f00000.jpg", tmp / "f50000.jpg"}, {"jpg"});
  ASSERT_EQ(got.size(), 50000u);
  EXPECT_EQ(got.front(), tmp / "f00000.jpg");
  EXPECT_EQ(got.back(), tmp / "f49999.jpg");
}

TEST(AuthorizePaths, GrantsRealPathsUntilTheFirstFailure) {
  TempDir tmp;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) write_file(tmp.path() / name);
  fs::create_symlink(tmp.path() / "c.jpg", tmp.path() / "link.jpg");
  fw::AssetScope scope;

  EXPECT_TRUE(authorize_paths({}, scope).ok());
  EXPECT_EQ(authorize_paths({tmp / "a.jpg", tmp / "b.jpg"}, scope, 1).error().message,
            "Muitos arquivos para autorizar de uma vez.");
  EXPECT_FALSE(scope.is_allowed(tmp / "a.jpg"));  // nothing granted

  for (auto bad : {tmp / "missing.jpg", tmp / "", tmp / "a.jpg" + std::string(1, '\0') + "x"}) {
    auto failed = authorize_paths({tmp / "a.jpg", bad, tmp / "b.jpg"}, scope);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Arquivo local não encontrado.");
  }
  EXPECT_TRUE(scope.is_allowed(tmp / "a.jpg"));   // granted before the failure
  EXPECT_FALSE(scope.is_allowed(tmp / "b.jpg"));  // never looked at

  ASSERT_TRUE(authorize_paths({tmp / "link.jpg"}, scope).ok());
  EXPECT_TRUE(scope.is_allowed(tmp / "c.jpg"));  // the link's target is what the page may read
  fs::remove(tmp.path() / "link.jpg");
  fs::create_symlink(tmp.path() / "b.jpg", tmp.path() / "link.jpg");
  EXPECT_FALSE(scope.is_allowed(tmp / "link.jpg"));  // a link moved later does not carry the grant
}

}  // namespace
}  // namespace vamoli::images

namespace vamoli::images {
namespace {

// Twelve nested folders, each holding a photo and four links to the next: no loop, but 4^11 paths
// to the last one. Each real folder is read once per call, at the first path that reaches it.
TEST(FolderGraph, EachRealFolderIsReadOncePerCall) {
  TempDir tmp;
  for (int level = 0; level < 12; ++level) {
    const auto folder = tmp.path() / ("n" + std::to_string(level));
    write_file(folder / ("p" + std::to_string(level) + ".jpg"));
    if (level == 0) continue;
    for (int link = 0; link < 4; ++link)
      std::filesystem::create_directory_symlink(folder, tmp.path() / ("n" + std::to_string(level - 1)) / ("l" + std::to_string(link)));
  }
  const auto top = (tmp.path() / "n0").string();
  const auto found = expand_paths({top, tmp / "n3"}, {"jpg"});
  ASSERT_EQ(found.size(), 12u);
  EXPECT_EQ(found[0], top + "/p0.jpg");
  EXPECT_EQ(found[1], top + "/l0/p1.jpg");  // the first path in sorted order, not l1..l3
  EXPECT_EQ(found[11], top + "/l0/l0/l0/l0/l0/l0/l0/l0/l0/l0/l0/p11.jpg");

  // A stem search reads each folder once per folder asked for: repeats there stay repeats.
  const auto matches = *find_by_stems({top, tmp / "n11"}, {"p11"}, 12);
  ASSERT_EQ(matches.size(), 2u);
}

}  // namespace
}  // namespace vamoli::images
