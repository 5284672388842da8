// Fetches against the loopback HTTPS fake: redirects, retries, the size cap, and the single-file
// download command.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "downloads/client.h"
#include "downloads/commands.h"
#include "downloads/fetch.h"
#include "fake_downloads.h"
#include "loopback.h"

namespace vamoli::downloads {
namespace {

using testing::FakeDownloads;
using testing::test_hosts;

// Drives the download client through real HTTPS requests to the loopback fake and judges the
// outcome from two sides: the body or error text the caller gets, and the request log the fake
// kept. SetUp() empties that log, makes a client and fills `options` with the test allow-list and
// a recording wait hook. get() then fetches a path of the fake with them, and `waits` shows the
// pauses between attempts. The derived FileCommand fixture calls the command body instead and
// looks at what is left on disk.
class Fetch : public ::testing::Test {
 protected:
  void SetUp() override {
    fake().clear();
    auto made = download_http_client();
    ASSERT_TRUE(made) << made.error().message;
    client = *made;
    options.hosts = &test_hosts();
    // Takes the place of the real pause between attempts: the length is recorded and the hook
    // returns at once, so a test with three attempts does not spend 600 + 1200 ms. It captures
    // `this`, so `options` must not be used after the fixture is gone.
    options.wait = [this](std::chrono::milliseconds pause) {
      waits.push_back(pause.count());
      return true;
    };
  }
  static FakeDownloads& fake() { return FakeDownloads::get(); }
  static std::string url(std::string_view path, std::string_view host = "files.cdn.localhost") {
    return fake().url(host, path);
  }
  // The label has no part in the request; it is the name that error texts show, as in "HTTP 404 ao
  // baixar a.jpg".
  Result<Body> get(std::string_view path, std::string_view label = "a.jpg") {
    return download_bytes(*client, url(path), label, options);
  }
  // One entry per logged request, with the port included and repeats kept, so the result also
  // shows how many requests were made.
  std::vector<std::string> hosts_seen() {
    std::vector<std::string> out;
    for (const auto& entry : fake().log()) out.push_back(entry["host"].get<std::string>());
    return out;
  }

  std::shared_ptr<http::Client> client;
  FetchOptions options;
  // Milliseconds, one entry per pause, so three attempts leave two. It grows for the length of a
  // test; a loop over cases has to clear it itself.
  std::vector<long long> waits;
};

TEST_F(Fetch, ReadsTheWholeBody) {
  // The same bytes sent with and without chunked framing must give the same body.
  for (const char* query : {"?size=300000&seed=5", "?size=300000&seed=5&chunked=1"}) {
    SCOPED_TRACE(query);
    auto body = get(std::string("/file/a.jpg") + query);
    ASSERT_TRUE(body) << body.error().message;
    // The pattern's `i >> 11` term shifts the sequence every 2048 bytes: with seed 5, byte 0 is 35
    // and byte 2048 is 36. A lost or swapped block therefore shows, not just a wrong length.
    EXPECT_EQ(body->to_string(), testing::pattern(300'000, 5));
  }
}

TEST_F(Fetch, FollowsFourRedirectsAndRefusesTheFifth) {
  auto four = get("/hop/4/file/a.jpg?size=10");
  ASSERT_TRUE(four) << four.error().message;
  EXPECT_EQ(four->size(), 10u);
  // Four redirect answers and the file itself.
  EXPECT_EQ(fake().log().size(), 5u);
  // Redirected requests carry no Referer either, so the next host does not learn the previous
  // address and its query.
  for (const auto& entry : fake().log()) EXPECT_EQ(entry["referer"], "");

  fake().clear();
  auto five = get("/hop/5/file/a.jpg?size=10");
  ASSERT_FALSE(five);
  EXPECT_EQ(five.error().message, "Falha ao conectar (a.jpg): error following redirect");
  // Each attempt walks five addresses; the sixth, the fifth redirect's target, is never asked.
  EXPECT_EQ(fake().count("/hop/1/file/a.jpg"), 3);
  EXPECT_EQ(fake().count("/hop/0/file/a.jpg"), 0);
  // Too many redirects counts as a connection failure and is tried three times. `waits` was not
  // cleared after the first half, so equality also shows that the successful four-hop fetch never
  // paused.
  EXPECT_EQ(waits, (std::vector<long long>{600, 1200}));
}

TEST_F(Fetch, RefusedHopsAreNeverRequested) {
  // In turn: a host off the list, the bare parent of an allowed host, an allowed host over plain
  // http, and an address. The https targets carry the fake's own port, so a hop followed by
  // mistake would show in its log.
  for (const auto& target : std::vector<std::string>{
           url("/file/x.jpg?size=3", "other.localhost"), url("/file/x.jpg?size=3", "cdn.localhost"),
           "http://files.cdn.localhost:1/file/x.jpg", url("/file/x.jpg?size=3", "127.0.0.1")}) {
    SCOPED_TRACE(target);
    fake().clear();
    // Encoded so that the target's own "?" and "=" stay inside the location parameter.
    auto body = get("/to?location=" + http::url_encode(target));
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().message, "Falha ao conectar (a.jpg): error following redirect");
    // One request per attempt, all to the first address.
    EXPECT_EQ(hosts_seen(), std::vector<std::string>(3, "files.cdn.localhost:" + std::to_string(fake().port())));
  }
  // An absolute Location to another allowed host is followed.
  fake().clear();
  auto body = get("/to?location=" + http::url_encode(url("/file/x.jpg?size=3", "bucket.storage.localhost")));
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_EQ(body->size(), 3u);
}

TEST_F(Fetch, PlainHttpIsRefusedWithoutARequest) {
  auto body = download_bytes(*client, "http://files.cdn.localhost:1/file/a.jpg", "a.jpg", options);
  ASSERT_FALSE(body);
  // This is the text of the URL check. A connection that had been tried would answer "Falha ao
  // conectar" instead, and would have paused between attempts.
  EXPECT_EQ(body.error().message, "O domínio informado não é permitido para download.");
  EXPECT_TRUE(fake().log().empty());
}

TEST_F(Fetch, RetriesServerErrorsAndFailuresOnly) {
  struct Case {
    const char* name;
    Json fault;            // applied to /file/r.jpg before the call
    std::string path;
    const char* message;   // nullptr: success
    int requests;
    std::vector<long long> waits;
  };
  // Builds a fault that answers `times` requests for the path with the given status; later
  // requests get the file.
  auto status = [](int code, int times) {
    return Json{{"match", "/file/r.jpg"}, {"action", "status"}, {"status", code}, {"times", times}};
  };
  // The single 403 is the telling case: a second request would have got the file, so failing after
  // one shows that 4xx answers are final. With 503 twice, the third and last attempt succeeds. A
  // body that breaks off is retried like a server error.
  for (const auto& c : std::vector<Case>{
           {"404 once", nullptr, "/status/404", "HTTP 404 ao baixar a.jpg", 1, {}},
           {"403 once", status(403, 1), "/file/r.jpg?size=5", "HTTP 403 ao baixar a.jpg", 1, {}},
           {"503 three times", status(503, 3), "/file/r.jpg?size=5", "HTTP 503 ao baixar a.jpg", 3, {600, 1200}},
           {"503 twice, then the file", status(503, 2), "/file/r.jpg?size=5", nullptr, 3, {600, 1200}},
           {"body cut short", nullptr, "/cut/200000", "Falha ao baixar a.jpg: ", 3, {600, 1200}},
       }) {
    SCOPED_TRACE(c.name);
    fake().clear();
    // Without this the second 503 case would compare against four pauses, 600, 1200, 600, 1200.
    waits.clear();
    if (!c.fault.is_null()) fake().fault(c.fault);
    auto body = get(c.path);
    if (c.message == nullptr) {
      ASSERT_TRUE(body) << body.error().message;
      EXPECT_EQ(body->to_string(), testing::pattern(5, 0));
    } else {
      ASSERT_FALSE(body);
      // A prefix is enough, because the text for a cut body goes on with the detail of the
      // transfer error.
      EXPECT_TRUE(body.error().message.starts_with(c.message)) << body.error().message;
    }
    EXPECT_EQ(static_cast<int>(fake().log().size()), c.requests);
    EXPECT_EQ(waits, c.waits);
  }
}

TEST_F(Fetch, ConnectionFailuresAreRetried) {
  auto body = download_bytes(*client, "https://files.cdn.localhost:" + std::to_string(testing::closed_port()) + "/a",
                             "a.jpg", options);
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().message.starts_with("Falha ao conectar (a.jpg): ")) << body.error().message;
  // The fake sees none of these attempts, so the two pauses are the evidence for three tries.
  EXPECT_EQ(waits, (std::vector<long long>{600, 1200}));
}

TEST_F(Fetch, SizeCapAnnouncedOrStreamed) {
  // The real cap: 1 GiB + 1 announced is refused at the head, without retry.
  auto huge = get("/declare/1073741825", "big.bin");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "Arquivo big.bin excede o limite permitido.");
  EXPECT_EQ(fake().log().size(), 1u);

  // A small cap makes the boundary cheap to test. It is inclusive: 1000 bytes fit, 1001 do not.
  // The chunked cases announce no length, so there the limit has to be found by counting the bytes
  // received.
  options.max_bytes = 1000;
  struct Case {
    const char* path;
    bool fits;
  };
  for (auto [path, fits] : std::initializer_list<Case>{
           {"/file/a.jpg?size=1000", true},
           {"/file/a.jpg?size=1000&chunked=1", true},
           {"/file/a.jpg?size=1001", false},
           {"/file/a.jpg?size=1001&chunked=1", false},
       }) {
    SCOPED_TRACE(path);
    fake().clear();
    auto body = get(path);
    EXPECT_EQ(body.ok(), fits);
    if (!fits) {
      EXPECT_EQ(body.error().message, "Arquivo a.jpg excede o limite permitido.");
    }
    // Exceeding the cap is final even when noticed in the middle of the body, unlike a body that
    // breaks off.
    EXPECT_EQ(fake().log().size(), 1u);
  }
}

// download_file_to through its command body, with the hosts of this build's profile.
class FileCommand : public Fetch {
 protected:
  // Passes just the two arguments. The fixture's client, lowered caps and recording wait hook do
  // not reach the command.
  lib::Answer call(const std::string& url, const std::filesystem::path& dest) {
    lib::CommandCall call{"download_file_to"};
    call.args.set("url", url);
    call.args.set("destPath", dest.string());
    return download_file_to(call);
  }
  // Directory iteration has no defined order, hence the sort. Listing the whole folder, not just
  // checking the target, is what exposes a leftover temporary file.
  std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::ScratchDir dir;
};

TEST_F(FileCommand, WritesTheFileAndAnswersItsSize) {
  auto dest = dir.path / "foto.jpg";
  testing::write_file(dest, "older");
  auto answer = call(url("/hop/2/file/x.jpg?size=250000&seed=9"), dest);
  ASSERT_TRUE(answer) << answer.error().message;
  // The answer is the byte count as a bare JSON number.
  EXPECT_EQ(answer->dump(), "250000");
  EXPECT_EQ(testing::read_file(dest), testing::pattern(250'000, 9));
  EXPECT_EQ(folder_names(), std::vector<std::string>{"foto.jpg"});
}

TEST_F(FileCommand, FailureKeepsWhatTheDestinationHeld) {
  auto dest = dir.path / "foto.jpg";
  struct Case {
    std::string url;
    std::string message;
  };
  // The cases fail at different stages: at the status, in the middle of the body, at the announced
  // length, at the host check and at parsing the URL. In each of them the destination must stay as
  // it was.
  for (const auto& c : std::vector<Case>{
           {url("/status/404"), "HTTP 404 ao baixar foto.jpg"},
           {url("/cut/300000"), "Falha ao baixar foto.jpg: "},
           {url("/declare/1073741825"), "Arquivo foto.jpg excede o limite permitido."},
           {url("/file/x.jpg", "other.localhost"), "O domínio informado não é permitido para download."},
           {"nada", "URL de download inválida."},
       }) {
    SCOPED_TRACE(c.url);
    // Written anew for each case, so every case starts from the same contents.
    testing::write_file(dest, "the user's earlier file");
    auto answer = call(c.url, dest);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with(c.message)) << answer.error().message;
    EXPECT_EQ(testing::read_file(dest), "the user's earlier file");
    EXPECT_EQ(folder_names(), std::vector<std::string>{"foto.jpg"});
  }
}

TEST_F(FileCommand, WriteFailuresAnswerTheSaveText) {
  auto answer = call(url("/file/x.jpg?size=10"), dir.path / "missing" / "a.jpg");
  ASSERT_FALSE(answer);
  // The missing folder is not created; the system's own error text follows the fixed prefix.
  EXPECT_EQ(answer.error().message, "Não foi possível salvar: No such file or directory");
  // The label is what follows the last slash or backslash of the destination.
  auto refused = call(url("/status/410"), dir.path / "pasta\\b.jpg");
  // A backslash is an ordinary file-name character on Linux, yet the label is still cut there:
  // "pasta\b.jpg" is reported as "b.jpg".
  EXPECT_EQ(refused.error().message, "HTTP 410 ao baixar b.jpg");
}

// Truncating in place would fail on a file the user made read-only, and the rename must not get
// round that; a file that may be replaced keeps its permissions.
TEST_F(FileCommand, ReadOnlyTargetsStayAndReplacedOnesKeepTheirMode) {
  auto locked = dir.path / "locked.jpg";
  testing::write_file(locked, "protected");
  // Replacing a file by rename needs write permission on the folder, not on the file, so mode 0440
  // alone would not stop it. The refusal has to come from a check of the target.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  auto refused = call(url("/file/x.jpg?size=10"), locked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Não foi possível salvar: Permission denied");
  EXPECT_EQ(testing::read_file(locked), "protected");
  EXPECT_EQ(std::filesystem::status(locked).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

  auto shared = dir.path / "shared.jpg";
  testing::write_file(shared, "older");
  ::chmod(shared.c_str(), 0664);
  ASSERT_TRUE(call(url("/file/x.jpg?size=10&seed=3"), shared));
  EXPECT_EQ(testing::read_file(shared), testing::pattern(10, 3));
  struct stat st {};
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  // A new file under the common umask 022 would get 0666 & ~022 = 0644, so 0664 shows that the old
  // mode was carried over. The mask 07777 drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"locked.jpg", "shared.jpg"}));
}

}  // namespace
}  // namespace vamoli::downloads
