// The preview-cache download against the loopback fake.
#include <gtest/gtest.h>

#include <thread>

#include "downloads/allow_list.h"
#include "downloads/client.h"
#include "fake_downloads.h"
#include "framework/asset_scope.h"
#include "images/commands.h"
#include "images/preview_cache.h"

namespace vamoli::images {
namespace {

using testing::FakeDownloads;

// Downloads images into a preview folder and checks the file, the progress records and what a
// failure leaves behind. fetch() first runs the address through the URL check with the test hosts,
// then hands the parsed result to the cache download. The folder lives as long as the fixture, so
// a second fetch within a test can be answered from disk, and the fake's log tells the two cases
// apart. The last test goes through the command body instead, with the cache folder set by the
// environment.
class PreviewDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake().clear();
    auto made = downloads::download_http_client();
    ASSERT_TRUE(made) << made.error().message;
    client = *made;
    options.hosts = &testing::test_hosts();
  }
  static FakeDownloads& fake() { return FakeDownloads::get(); }

  // A refused address returns its error before the cache is touched. With `records` null the
  // progress is dropped; otherwise the vector must outlive the call.
  Result<PreviewDownload> fetch(std::string_view path, std::vector<Json>* records = nullptr) {
    auto url = downloads::parse_download_url(fake().url("bucket.storage.localhost", path), testing::test_hosts());
    if (!url) return url.error();
    return fetch_into_preview_cache(*client, *url, folder(), [records](Json r) {
      if (records != nullptr) records->push_back(std::move(r));
    }, options);
  }
  std::filesystem::path folder() const { return dir.path / "preview"; }
  // directory_iterator throws when the folder is missing. The fixture never creates it, so the
  // failure tests also rely on the fetch making the folder before it fails.
  std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) names.push_back(entry.path().filename());
    return names;
  }

  std::shared_ptr<http::Client> client;
  PreviewOptions options;
  testing::ScratchDir dir;
};

TEST_F(PreviewDownloadTest, CachesByHostAndPathAndAnswersAgainWithoutTraffic) {
  std::vector<Json> records;
  auto first = fetch("/file/a.JPG?size=90000&seed=2&X-Amz-Signature=one", &records);
  ASSERT_TRUE(first) << first.error().message;
  auto key = "bucket.storage.localhost/file/a.JPG";
  // Room for the 16 hex digits of a 64-bit value and the terminating zero. "%llx" writes no
  // leading zeros, so the name can be shorter.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(djb2_64(key)));
  EXPECT_EQ(first->path, folder() / (std::string(hex) + ".JPG"));
  EXPECT_EQ(first->bytes, 90'000u);
  EXPECT_EQ(testing::read_file(first->path), testing::pattern(90'000, 2));
  ASSERT_FALSE(records.empty());
  // The closing record reports speed 0.0, whatever the rate was before.
  EXPECT_EQ(records.back().dump(), R"({"downloaded":90000,"total":90000,"speed":0.0})");

  records.clear();
  fake().clear();
  // Same host and path, but another signature and size. The query is not part of the key, so the
  // 90,000-byte file is answered again, not a 5-byte one.
  auto again = fetch("/file/a.JPG?size=5&X-Amz-Signature=two", &records);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->path, first->path);
  EXPECT_EQ(again->bytes, 90'000u);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(fake().log().empty());
}

TEST_F(PreviewDownloadTest, UnannouncedLengthEndsWithTheReceivedTotal) {
  std::vector<Json> records;
  auto got = fetch("/hop/1/file/b.png?size=4000&chunked=1", &records);
  ASSERT_TRUE(got) << got.error().message;
  // Chunked bodies announce no total, so the closing record uses the received count for both
  // numbers.
  EXPECT_EQ(records.back().dump(), R"({"downloaded":4000,"total":4000,"speed":0.0})");
  for (const auto& r : records) EXPECT_LE(r["downloaded"].get<std::uint64_t>(), 4000u);
}

TEST_F(PreviewDownloadTest, FailuresLeaveNoFileBehind) {
  // A small cap, so that one announced length (4097) and one streamed body (5000) both exceed it.
  options.max_bytes = 4096;
  struct Case {
    const char* path;
    const char* message;
  };
  // These texts carry no file name, unlike those of the single-file download. The streamed and cut
  // cases matter most for the folder check, since they fail after part of the body has arrived.
  for (auto [path, message] : std::initializer_list<Case>{
           {"/status/403", "HTTP 403"},
           {"/hop/1/status/404", "HTTP 404"},
           {"/declare/4097", "Imagem grande demais para o preview."},
           {"/file/c.jpg?size=5000&chunked=1", "Imagem grande demais para o preview."},
           {"/cut/4000", "Falha no download: "},
           {"/hop/5/file/d.jpg?size=1", "Falha ao conectar: error following redirect"},
       }) {
    SCOPED_TRACE(path);
    auto got = fetch(path);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with(message)) << got.error().message;
    EXPECT_TRUE(folder_names().empty());
  }
  // The real cap: 300 MiB announced is refused before any file is made.
  options.max_bytes = kMaxPreviewBytes;
  // 300 * 1024 * 1024 = 314,572,800, so a length of exactly 300 MiB is already too large.
  auto big = fetch("/declare/314572800");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "Imagem grande demais para o preview.");
  EXPECT_TRUE(folder_names().empty());
}

TEST_F(PreviewDownloadTest, TwoCallsForOneKeyShareTheFirstFinishedFile) {
  // Both start as failures, so a thread that stored nothing would be noticed. Each thread writes
  // its own result, and they are read only after the joins.
  Result<PreviewDownload> a = Error{""};
  Result<PreviewDownload> b = Error{""};
  // active=2 holds the answers until both requests are in progress, so neither call can find the
  // other's finished file. The extra `other=1` leaves the key the same.
  std::thread one([&] { a = fetch("/file/same.jpg?size=300000&active=2&seed=1"); });
  std::thread two([&] { b = fetch("/file/same.jpg?size=300000&active=2&seed=1&other=1"); });
  one.join();
  two.join();
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(a->path, b->path);
  EXPECT_EQ(fake().log().size(), 2u);
  // One file remains, so the call that finished second left no copy of its own.
  EXPECT_EQ(folder_names(), std::vector<std::string>{a->path.filename()});
  EXPECT_EQ(testing::read_file(a->path), testing::pattern(300'000, 1));
}

TEST(PreviewDownloadCommand, AnswersThePathAndAllowsIt) {
  testing::ScratchDir cache;
  ::setenv("XDG_CACHE_HOME", cache.path.c_str(), 1);  // read once, on first use
  FakeDownloads::get().clear();
  fw::AssetScope scope;
  lib::CommandCall call{"download_image"};
  call.args.set("url", FakeDownloads::get().url("files.cdn.localhost", "/file/p.webp?size=10"));
  // A null channel: the download must work without anyone listening to its progress.
  call.args.set("onProgress", std::shared_ptr<fw::Channel>());
  // Passed as a plain pointer, so the scope must outlive the call.
  call.asset_scope = &scope;
  auto answer = download_image(call);
  ASSERT_TRUE(answer) << answer.error().message;
  ASSERT_EQ(answer->size(), 2u);
  // Besides the two members, their order in the answer is fixed: "path" first, then "bytes".
  EXPECT_EQ(answer->begin().key(), "path");
  std::filesystem::path path = (*answer)["path"].get<std::string>();
  EXPECT_EQ(path.parent_path().filename(), "preview");
  EXPECT_EQ(path.extension(), ".webp");
  EXPECT_EQ((*answer)["bytes"], 10);
  // The command itself adds the file to the asset scope; nothing else in this test does.
  EXPECT_TRUE(scope.is_allowed(path));

  // The same call is used again with just the address replaced. The host is still an allowed one,
  // so the scheme alone causes the refusal.
  call.args.set("url", std::string("http://files.cdn.localhost/p.webp"));
  auto refused = download_image(call);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "O domínio informado não é permitido para download.");
}

}  // namespace
}  // namespace vamoli::images
