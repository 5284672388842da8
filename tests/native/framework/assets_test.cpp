/*
 * Checks the answers given to the page for two kinds of files: assets built into the program,
 * looked up by exact path and served with a nonce in their policy, and files on disk, served
 * through asset URLs when the scope allows them. The LocalFiles fixture builds a small tree with
 * links into and out of an allowed folder, and its tests turn paths into URLs and compare status,
 * headers and the file chosen. A reduced copy goes through the same scope checks before the
 * reducer is asked. The remaining tests cover the parsing these answers rest on: origins, the
 * requested side and byte ranges.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "framework/asset_server.h"

namespace vamoli::fw {
namespace {

namespace fs = std::filesystem;

// Returns the first header whose name matches exactly, case included. The marker for a missing one
// keeps it apart from an empty value and shows up readably in a failed comparison.
std::string header(const webview::SchemeResponse& response, std::string_view name) {
  for (const auto& [n, v] : response.headers)
    if (n == name) return v;
  return "(absent)";
}

TEST(EmbeddedAssets, EveryAssetDecompressesToItsRecordedSize) {
  const auto& context = generate_context();
  EmbeddedAssets assets(context);
  // Without this an empty asset table would let the loop below pass without checking anything.
  ASSERT_FALSE(context.assets.empty());
  for (const auto& asset : context.assets) {
    SCOPED_TRACE(std::string(asset.path));
    auto bytes = assets.find(asset.path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), asset.size);
  }
  EXPECT_NE(assets.find("/index.html")->find("<title>Vamoli Uploader</title>"), std::string::npos);
}

TEST(EmbeddedAssets, ServesExactPathsWithTypeAndPolicy) {
  EmbeddedAssets assets(generate_context());
  // The nonce given to serve has to come back in the style-src of the policy, so that it matches
  // the one the caller uses for the page.
  auto page = assets.serve("/index.html", "Tm9uY2U=");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(header(page, "Content-Type"), "text/html");
  EXPECT_NE(header(page, "Content-Security-Policy").find("style-src 'self' 'unsafe-inline' 'nonce-Tm9uY2U='"),
            std::string::npos);
  // The root path answers with the same body as the index page.
  EXPECT_EQ(assets.serve("/", "Tm9uY2U=").body, page.body);
  // Near misses of a real path: shortened, other case, trailing slash, doubled slash, a bare
  // folder and a parent step. None is normalised into a match.
  for (const char* path : {"/index.htm", "/INDEX.HTML", "/index.html/", "//index.html", "/assets/", "/../index.html"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(assets.serve(path, "n").status, 404);
  }
}

TEST(EmbeddedAssets, PutsAFreshNonceIntoThePolicy) {
  // The policy needs nothing but the template, so the rest of the context can stay empty.
  AppContext context{};
  context.csp = "style-src 'self' 'unsafe-inline' {style-nonce}";
  EmbeddedAssets assets(context);
  EXPECT_EQ(assets.policy("abc"), "style-src 'self' 'unsafe-inline' 'nonce-abc'");

  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto nonce = fresh_nonce();
    EXPECT_EQ(nonce.size(), 24u);
    seen.insert(nonce);
  }
  // The set drops repeats, so 50 entries mean that no two of the 50 nonces were equal.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(AppOrigin, OnlyTheApplicationsOwnOrigin) {
  struct Case {
    const char* url;
    bool want;
  };
  // A missing path is accepted, but a port, a user part, another host or another scheme makes it a
  // foreign origin. The row with the application's URL inside the path of an http address guards
  // against a plain substring search.
  for (auto [url, want] : std::initializer_list<Case>{{"vamoli://localhost/index.html", true},
                                                      {"vamoli://localhost/", true},
                                                      {"vamoli://localhost", true},
                                                      {"vamoli://localhost:80/index.html", false},
                                                      {"vamoli://evil/index.html", false},
                                                      {"vamoli://user@localhost/", false},
                                                      {"http://localhost/index.html", false},
                                                      {"http://127.0.0.1:8080/vamoli://localhost/", false},
                                                      {"about:blank", false},
                                                      {"", false}}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(is_app_origin(url), want);
  }
  EXPECT_EQ(app_page_url("index.html"), "vamoli://localhost/index.html");
}

// Builds a fresh tree for each test. The scope allows the preview folder without its subfolders,
// plus the one file single.png, so the tree has allowed, forbidden and linked files side by side.
class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart; the remove_all below
    // clears what an earlier run with the same id may have left.
    root = fs::temp_directory_path() / ("vamoli-assets-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "preview" / "sub");
    write(root / "preview" / "foto ç #1.jpg", "jpeg");
    write(root / "preview" / "sub" / "deep.jpg", "deep");
    write(root / "outside.jpg", "outside");
    write(root / "single.png", "png");
    // The two links test opposite directions: escape.jpg lies in the allowed folder but leads out
    // of it, inner-link.jpg lies outside but leads in. The target has to decide, not the place of
    // the link.
    fs::create_symlink(root / "outside.jpg", root / "preview" / "escape.jpg");
    fs::create_symlink(root / "preview" / "foto ç #1.jpg", root / "inner-link.jpg");
    // Recursive::No is what makes sub/deep.jpg a forbidden file in the cases below.
    ASSERT_TRUE(scope.allow_directory(root / "preview", Recursive::No));
    ASSERT_TRUE(scope.allow_file(root / "single.png"));
  }
  void TearDown() override { fs::remove_all(root); }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  std::string url(const fs::path& path) {
    // No reserved character is exempt and UTF-8 is escaped too, so the whole absolute path becomes
    // one URL segment: "/" turns into %2F and "#1" into %231. Unescaped, the "#" would start a
    // fragment and cut the path short. The returned string belongs to the caller, hence the
    // g_free.
    char* escaped = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    std::string out = std::string("asset://localhost/") + escaped;
    g_free(escaped);
    return out;
  }

  fs::path root;
  AssetScope scope;
};

TEST_F(LocalFiles, ServesFilesOnTheScopeOnly) {
  struct Case {
    fs::path path;
    int status;
  };
  // 403 covers whatever resolves outside the scope, and the allowed folder itself, which is no
  // file. 404 is kept for a missing file directly inside the allowed folder, where its absence may
  // be told.
  for (const auto& [path, status] : std::vector<Case>{
           {root / "preview" / "foto ç #1.jpg", 200},
           {root / "single.png", 200},
           {root / "inner-link.jpg", 200},  // a link into the folder resolves to an allowed file
           {root / "preview" / "sub" / "deep.jpg", 403},
           {root / "preview" / "escape.jpg", 403},
           {root / "preview" / ".." / "outside.jpg", 403},
           {root / "preview", 403},
           // Off the scope, missing or not: one answer, so a page learns nothing of what is there.
           {root / "missing-outside.jpg", 403},
           {root / "nowhere" / "a.jpg", 403},
           {root / "preview" / "sub" / "missing.jpg", 403},
           {root / "preview" / "nowhere" / ".." / ".." / "outside.jpg", 403},
           {root / "preview" / "missing.jpg", 404}}) {
    SCOPED_TRACE(path.string());
    auto response = serve_local_file(scope, url(path));
    EXPECT_EQ(response.status, status);
    // Refusals carry the header as well, so the page can read their status.
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "vamoli://localhost");
    if (status == 200) {
      ASSERT_TRUE(response.file);
      EXPECT_EQ(response.file->size, fs::file_size(path));
      // The answer names the resolved file, not the path asked for; for inner-link.jpg that is the
      // photo in the preview folder.
      EXPECT_EQ(fs::path(response.file->path), fs::canonical(path));
    }
  }
  EXPECT_EQ(header(serve_local_file(scope, url(root / "single.png")), "Content-Type"), "image/png");
  // Unescaped, this path has no leading slash, and a relative path is answered as not found.
  EXPECT_EQ(serve_local_file(scope, "asset://localhost/relative%2Fpath.jpg").status, 404);
}

TEST_F(LocalFiles, AnswersARangeWithPartOfTheFile) {
  // The file holds the three bytes "png", so bytes 1-2 reach its end and the answer is "bytes
  // 1-2/3". Such a range can be streamed from an offset; the next one, 0-1, cannot.
  const auto file = root / "single.png";
  const auto size = fs::file_size(file);
  auto part = serve_local_file(scope, url(file), "bytes=1-2");
  EXPECT_EQ(part.status, 206);
  ASSERT_TRUE(part.file);
  EXPECT_EQ(part.file->offset, 1u);
  EXPECT_EQ(part.file->size, 2u);
  EXPECT_EQ(header(part, "Content-Range"), "bytes 1-2/" + std::to_string(size));
  EXPECT_EQ(header(part, "Accept-Ranges"), "bytes");
  EXPECT_EQ(header(part, "Access-Control-Expose-Headers"), "Content-Range");  // the page reads the size off it

  // A range that stops before the end carries exactly its bytes: the host would stream a file to its end.
  auto first = serve_local_file(scope, url(file), "bytes=0-1");
  EXPECT_EQ(first.status, 206);
  EXPECT_FALSE(first.file);
  EXPECT_EQ(first.body, "pn");
  EXPECT_EQ(header(first, "Content-Range"), "bytes 0-1/" + std::to_string(size));

  // A range starting at 3 in a file of 3 bytes has nothing to give. The answer is 416 with the
  // total size in place of a range.
  auto past = serve_local_file(scope, url(file), "bytes=" + std::to_string(size) + "-");
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(header(past, "Content-Range"), "bytes */" + std::to_string(size));
  EXPECT_EQ(serve_local_file(scope, url(file), "bytes=0-1,3-4").status, 200);  // several ranges: the whole file
  // The scope is checked first: a range never opens a file off the scope.
  EXPECT_EQ(serve_local_file(scope, url(root / "outside.jpg"), "bytes=0-1").status, 403);
  EXPECT_EQ(serve_local_file(scope, url(root / "missing-outside.jpg"), "bytes=0-1").status, 403);
}

TEST_F(LocalFiles, ServesAReducedCopyUnderTheSameScopeChecks) {
  write(root / "preview" / "copy.jpg", "small copy");
  write(root / "preview" / "broken.jpg", "not a picture");
  std::vector<std::pair<fs::path, std::uint32_t>> asked;
  // Stands in for the real reducer and gives its three kinds of answer: a copy, no copy needed,
  // and an error. It notes what it was asked, so the test can tell whether and with which file it
  // was called.
  const AssetReducer reducer = [&](const fs::path& source, std::uint32_t side) -> Result<std::optional<fs::path>> {
    asked.emplace_back(source, side);
    if (source.filename() == "single.png") return std::optional<fs::path>{};  // the original serves
    if (source.filename() == "broken.jpg") return Error{"JPEG inválido"};
    return std::optional<fs::path>{root / "preview" / "copy.jpg"};
  };
  struct Case {
    fs::path path;
    int status;
    fs::path served;
  };
  for (const auto& [path, status, served] : std::vector<Case>{
           {root / "preview" / "foto ç #1.jpg", 200, root / "preview" / "copy.jpg"},
           {root / "single.png", 200, root / "single.png"},
           {root / "inner-link.jpg", 200, root / "preview" / "copy.jpg"},  // the reducer gets the resolved file
           {root / "preview" / "broken.jpg", 200, root / "preview" / "broken.jpg"},  // no copy: the file itself
           {root / "preview" / "sub" / "deep.jpg", 403, {}},
           {root / "preview" / "escape.jpg", 403, {}},
           {root / "missing-outside.jpg", 403, {}},
           {root / "preview" / "missing.jpg", 404, {}}}) {
    SCOPED_TRACE(path.string());
    // Cleared for each case, so that the count below belongs to this request alone.
    asked.clear();
    // The query stays on the URL while the side is passed separately, so the lookup must leave the
    // query out of the file path.
    auto response = serve_reduced_file(scope, url(path) + "?lado=384", 384, reducer);
    EXPECT_EQ(response.status, status);
    // The rows with a refusal leave served empty, and fs::canonical would throw on an empty path.
    if (status != 200) {
      EXPECT_TRUE(asked.empty());  // nothing off the scope is ever decoded
      continue;
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, fs::canonical(path));
    EXPECT_EQ(asked[0].second, 384u);
    ASSERT_TRUE(response.file);
    EXPECT_EQ(fs::path(response.file->path), fs::canonical(served));
  }
}

TEST(ReducedSide, ReadsOnlyAWholePositiveNumber) {
  // The key must match whole, so xlado does not count, and a fragment is cut off before the number
  // is read. Zero, a sign, trailing letters and a value past 32 bits give no side at all rather
  // than a trimmed one.
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"asset://localhost/%2Fa.jpg?lado=384", 384u},
      {"asset://localhost/%2Fa.jpg?x=1&lado=256#f", 256u},
      {"asset://localhost/%2Fa.jpg", std::nullopt},
      {"asset://localhost/%2Fa.jpg?lado=", std::nullopt},
      {"asset://localhost/%2Fa.jpg?lado=0", std::nullopt},
      {"asset://localhost/%2Fa.jpg?lado=12px", std::nullopt},
      {"asset://localhost/%2Fa.jpg?lado=-3", std::nullopt},
      {"asset://localhost/%2Fa.jpg?lado=99999999999", std::nullopt},
      {"asset://localhost/%2Fa.jpg?xlado=3", std::nullopt},
  };
  for (const auto& [url, want] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(reduced_side_of(url), want);
  }
}

TEST(LocalFilesPreflight, LetsThePageAskForARange) {
  // The page and the asset host are different origins, so the browser engine may ask first whether
  // the Range header is allowed; without that answer the request for part of a file would be
  // blocked.
  auto answer = asset_preflight();
  EXPECT_EQ(answer.status, 204);
  EXPECT_EQ(header(answer, "Access-Control-Allow-Origin"), "vamoli://localhost");
  EXPECT_EQ(header(answer, "Access-Control-Allow-Methods"), "GET, HEAD");
  EXPECT_EQ(header(answer, "Access-Control-Allow-Headers"), "Range");
}

TEST(ByteRange, ReadsOneRangeOfTheFile) {
  struct Case { const char* header; std::optional<ByteRange> want; };
  // The last position is inclusive: 0-99 gives first 0 and length 100. In a file of 1000 bytes,
  // 950-5000 is cut to 50 bytes and -10 starts at 990. A length of 0 marks a valid range with
  // nothing to send, while nullopt means a header that is not used as a range.
  for (const auto& [header, want] : std::vector<Case>{
           {"bytes=0-99", ByteRange{0, 100}},
           {"bytes=900-", ByteRange{900, 100}},
           {"bytes=950-5000", ByteRange{950, 50}},
           {"bytes=-10", ByteRange{990, 10}},
           {"bytes=-5000", ByteRange{0, 1000}},
           {"bytes=1000-", ByteRange{0, 0}},  // past the end: unsatisfiable
           {"bytes=-0", ByteRange{0, 0}},
           {"bytes=5-2", std::nullopt},
           {"bytes=0-1,5-6", std::nullopt},
           {"items=0-1", std::nullopt},
           {"bytes=x-", std::nullopt},
           {"bytes=-", std::nullopt}}) {
    SCOPED_TRACE(header);
    auto got = parse_byte_range(header, 1000);
    // Stops the test on a mismatch, so that got is not read below when it is empty.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (want) {
      EXPECT_EQ(got->first, want->first);
      EXPECT_EQ(got->length, want->length);
    }
  }
}

}  // namespace
}  // namespace vamoli::fw
