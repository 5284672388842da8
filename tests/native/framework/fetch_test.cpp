/*
 * Checks the rules for outgoing requests, then the life of a FetchJob, then request bodies taken
 * from local files. A job stands between two sides: the page adds body parts, waits for the head
 * and reads the response, while the HTTP client pulls the request body with read_body and reports
 * through on_head, on_body and on_end. Recorder catches the answers the page would get. Most tests
 * play both sides on one thread, which works as long as no client call has to wait; two tests run
 * the client side on a worker. await_head also closes the request body, so it has to come before
 * the body is read to its end.
 */
#include "framework/fetch_job.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/asset_scope.h"
#include "framework/fetch_rules.h"

namespace vamoli::fw {
namespace {

// --- rules -----------------------------------------------------------------------------------

TEST(FetchRules, PassesThePagesHeadersButTheClientsOwn) {
  // The four headers the client sets itself are dropped quietly and the call still succeeds. The
  // others keep their order and spelling.
  auto headers = outgoing_headers(Json{{"Authorization", "Bearer t"}, {"Content-Length", "9"}, {"Host", "evil.test"},
                                       {"Accept-Encoding", "br"}, {"Connection", "close"}, {"X-Tenant-Id", "7"},
                                       {"content-type", "application/json"}});
  ASSERT_TRUE(headers.ok());
  EXPECT_EQ(*headers, (HttpHeaders{{"Authorization", "Bearer t"}, {"X-Tenant-Id", "7"}, {"content-type", "application/json"}}));

  // As a list of pairs the headers may repeat a name. X-A and x-a both stay, in order, and are not
  // merged.
  auto pairs = outgoing_headers(Json::parse(R"([["X-A", "1"], ["x-a", "2"], ["TE", "trailers"]])"));
  ASSERT_TRUE(pairs.ok());
  EXPECT_EQ(*pairs, (HttpHeaders{{"X-A", "1"}, {"x-a", "2"}}));

  // The \r\n is a JSON escape inside a raw string, so the parsed value holds a real line break,
  // which would start a second header line. The others are a space in a name, an empty name, a
  // number as value, a pair without its value, and a bare string.
  for (const char* bad : {R"({"X-A": "1\r\nHost: evil"})", R"({"X A": "1"})", R"({"": "1"})", R"({"X-A": 1})",
                          R"([["X-A"]])", R"("X-A: 1")"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(outgoing_headers(Json::parse(bad)).ok());
  }
}

TEST(FetchRules, MethodsAreTokensInUpperCase) {
  EXPECT_EQ(*outgoing_method("patch"), "PATCH");
  // "connect" and "Track" show that the refused names are matched whatever their case.
  for (const char* bad : {"", "GET /x", "connect", "TRACE", "Track"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(outgoing_method(bad).ok());
  }
}

TEST(FetchRules, ARedirectHopStaysOnTheScopeAndCredentialsOnTheirOrigin) {
  const std::string_view scope[] = {"https://api.vamoli.test/*", "https://*.storage.test/*", "http://127.0.0.11:18080/*"};
  // x-tenant-id goes the way of Authorization and Cookie when the origin changes; of these four
  // headers Accept alone survives.
  const HttpHeaders sent = {{"Authorization", "Bearer t"}, {"x-tenant-id", "7"}, {"Cookie", "a=b"}, {"Accept", "*/*"}};
  const HttpHeaders stripped = {{"Accept", "*/*"}};
  const std::string first = "https://api.vamoli.test/api/x";
  struct Case {
    const char* next;
    // No value means the hop is refused. A list means it may go ahead with just those headers.
    std::optional<HttpHeaders> want;
  };
  // What stands before an @ is user information, so the host of the seventh URL is evil.test. The
  // last one differs from the scope's address in its final digit.
  for (const auto& [next, want] : std::initializer_list<Case>{
           {"https://api.vamoli.test/api/y", sent},
           {"https://API.vamoli.test:443/z", sent},        // the same origin, written otherwise
           {"https://b.storage.test/key?sig=1", stripped},  // on the scope, another origin
           {"http://api.vamoli.test/api/y", std::nullopt},  // a downgrade is off the scope
           {"https://api.vamoli.test:8443/y", std::nullopt},
           {"https://evil.test/", std::nullopt},
           {"https://api.vamoli.test@evil.test/", std::nullopt},
           {"http://127.0.0.12:18080/", std::nullopt}}) {
    SCOPED_TRACE(next);
    EXPECT_EQ(redirect_hop_headers(scope, first, next, sent), want);
  }
  // Once left behind, the credentials do not come back when the chain returns to the first origin.
  auto away = redirect_hop_headers(scope, first, "https://b.storage.test/k", sent);
  ASSERT_TRUE(away);
  // The hop starts from the list the previous hop gave, not from sent. That is how the loss lasts
  // through the chain.
  EXPECT_EQ(redirect_hop_headers(scope, first, first, *away), stripped);
}

// These texts can reach the page as a call's error, so they must say something without carrying a
// URL.
TEST(FetchRules, FailureTextsNameNoPeer) {
  for (auto failure : {HttpFailure::Dns, HttpFailure::Connect, HttpFailure::Certificate, HttpFailure::RedirectRefused,
                       HttpFailure::Other}) {
    auto text = failure_text(failure);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("://"), std::string_view::npos);
  }
}

// --- a request's life --------------------------------------------------------------------------

// Records the one answer a call gets; the answer may come from another thread. Read value and
// error once answered() is true.
class Recorder final : public Responder {
 public:
  // An optional around the JSON, because a JSON null is itself an answer: body parts that were
  // taken in get one.
  std::optional<Json> value;
  std::optional<std::string> error;
  bool answered() const { return m_answered.load(); }
  // The bytes of a binary answer, without the flag byte, and the flag.
  std::pair<std::string, bool> bytes() const {
    // Needs a resolved, binary answer. The first byte is the flag, 1 for the last piece, and the
    // rest is data, so a last piece may carry no data at all.
    const auto& b = value->get_binary();
    return {std::string(b.begin() + 1, b.end()), b.at(0) == 1};
  }

 protected:
  void on_resolve(Json v) override {
    value = std::move(v);
    // Raised after the value is stored, so a thread that sees answered() true also sees the whole
    // value. The other way round, it could read the value while it is being written.
    m_answered = true;
  }
  void on_reject(std::string message) override {
    error = std::move(message);
    m_answered = true;
  }

 private:
  std::atomic<bool> m_answered{false};
};

std::shared_ptr<Recorder> recorder() { return std::make_shared<Recorder>(); }

HttpHead head_of(long status, HttpHeaders headers = {}) {
  return HttpHead{status, "OK", std::move(headers), "https://api.vamoli.test/final"};
}

// Limits small enough for short literals to cross: a part of 10 bytes is over the queue's 8, a
// chunk of 100 over the buffer's 64, and a length of 17 just over the 16 that may ride with the
// head.
FetchLimits small_limits() {
  FetchLimits limits;
  limits.body_queue = 8;
  limits.response_buffer = 64;
  limits.read_max = 5;
  limits.inline_max = 16;
  return limits;
}

TEST(FetchJob, ASmallCompleteTextBodyRidesWithTheHead) {
  FetchJob job("GET", false, [] { return true; }, small_limits());
  auto head = recorder();
  job.await_head(head);
  ASSERT_TRUE(job.on_head(head_of(200, {{"content-length", "10"}})));
  EXPECT_FALSE(head->answered());  // held for the body
  // Each chunk is 5 bytes, as the é takes two in UTF-8. Together they make the declared 10, which
  // is within inline_max.
  ASSERT_TRUE(job.on_body("{\"a\":"));
  ASSERT_TRUE(job.on_body("\"é\"}"));
  // No failure given means the body is complete. This is the call that releases the held head.
  job.on_end(std::nullopt);
  ASSERT_TRUE(head->value);
  EXPECT_EQ((*head->value)["body"], "{\"a\":\"é\"}");
  EXPECT_EQ((*head->value)["status"], 200);
  EXPECT_EQ((*head->value)["url"], "https://api.vamoli.test/final");
  EXPECT_TRUE(job.finished());
}

TEST(FetchJob, OtherBodiesArriveInPiecesWithTheLastOneMarked) {
  struct Case {
    const char* name;
    HttpHeaders headers;
    std::vector<std::string> chunks;
  };
  const std::string bad_utf8 = "\xff\xfe";
  // Each case misses one condition for riding with the head. The first body is 10 bytes and would
  // fit but declares no length, the second is one byte over 16, and the third is short enough but
  // not valid UTF-8.
  for (const auto& c : std::initializer_list<Case>{
           {"no length", {}, {"abc", "defghij"}},
           {"too long to ride", {{"content-length", "17"}}, {"0123456789", "abcdefg"}},
           {"not text", {{"content-length", "2"}}, {bad_utf8}}}) {
    SCOPED_TRACE(c.name);
    FetchJob job("GET", false, [] { return true; }, small_limits());
    auto head = recorder();
    job.await_head(head);
    ASSERT_TRUE(job.on_head(head_of(200, c.headers)));
    std::string sent;
    for (const auto& chunk : c.chunks) {
      ASSERT_TRUE(job.on_body(chunk));
      sent += chunk;
    }
    job.on_end(std::nullopt);
    ASSERT_TRUE(head->value);
    EXPECT_FALSE(head->value->contains("body"));
    std::string got;
    // The body has already ended, so every read is answered on the spot. At no more than 5 bytes a
    // piece, the 17 bytes need at least four reads; the loop stops on the flag, not on a count.
    for (bool last = false; !last;) {
      auto read = recorder();
      job.read(read);
      ASSERT_TRUE(read->value);
      auto [bytes, is_last] = read->bytes();
      EXPECT_LE(bytes.size(), 5u);
      got += bytes;
      last = is_last;
    }
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(job.finished());
  }
}

TEST(FetchJob, FailuresReachWhoeverWaits) {
  FetchJob before_head("GET", false, [] { return true; });
  auto head = recorder();
  before_head.await_head(head);
  before_head.on_end(HttpFailure::RedirectRefused);
  EXPECT_EQ(head->error, "redirect refused");
  EXPECT_TRUE(before_head.finished());

  // A body that breaks off: what came is delivered, then the failure.
  FetchJob mid_body("GET", false, [] { return true; }, small_limits());
  auto head2 = recorder();
  mid_body.await_head(head2);
  ASSERT_TRUE(mid_body.on_head(head_of(200)));
  ASSERT_TRUE(mid_body.on_body("abc"));
  mid_body.on_end(HttpFailure::Connection);
  auto first = recorder();
  mid_body.read(first);
  ASSERT_TRUE(first->value);
  // The flag stays off although nothing more will come, so the page can't take the cut body for a
  // whole one. The next read brings the failure.
  EXPECT_EQ(first->bytes(), (std::pair<std::string, bool>{"abc", false}));
  auto second = recorder();
  mid_body.read(second);
  EXPECT_EQ(second->error, "the connection was lost");
}

TEST(FetchJob, ACancelAnswersEveryWaitingCallAndStopsTheWorker) {
  FetchJob job("PUT", true, [] { return true; }, small_limits());
  auto part = recorder();
  job.add_body_part("0123456789", part);  // over the queue's limit: queued, answered
  EXPECT_TRUE(part->value);
  auto waiting_part = recorder();
  job.add_body_part("more", waiting_part);  // no room: waits
  EXPECT_FALSE(waiting_part->answered());
  job.cancel();
  EXPECT_EQ(waiting_part->error, "request aborted");
  char buffer[4];
  // It has to throw, not return 0: 0 means the end of the body, and the client would send what it
  // has as a complete request.
  EXPECT_ANY_THROW(job.read_body(buffer, sizeof buffer));
  // False tells the client to stop the transfer.
  EXPECT_FALSE(job.on_head(head_of(200)));
  EXPECT_TRUE(job.finished());
  auto late = recorder();
  job.await_head(late);
  EXPECT_EQ(late->error, "request aborted");
}

// The parts are 6 or 7 bytes, 130 in all, against a queue limit of 8. They get through only if the
// worker drains the queue while the page goes on adding.
TEST(FetchJob, TheRequestBodyFlowsThroughABoundedQueue) {
  FetchJob job("POST", true, [] { return true; }, small_limits());
  std::string received;
  std::thread worker([&] {
    // Smaller than any part, so a part has to be handed out over several calls.
    char buffer[3];
    for (std::size_t n; (n = job.read_body(buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  std::string sent;
  for (int i = 0; i < 20; ++i) {
    auto part = recorder();
    std::string bytes = "part" + std::to_string(i) + ";";
    job.add_body_part(bytes, part);
    sent += bytes;
    // The page sends the next part only once this one was taken in; the worker makes room.
    while (!part->answered()) std::this_thread::yield();
    ASSERT_TRUE(part->value);
  }
  // Closes the request body. Without it read_body would go on waiting for another part and the
  // join below would hang.
  job.await_head(recorder());
  // received is a plain string written by the worker, so it may be read only after the join.
  worker.join();
  EXPECT_EQ(received, sent);
}

TEST(FetchJob, AWorkerWaitingForAPageThatIsGoneGivesUp) {
  // Atomic because the job may ask from the worker's thread, and declared before the job, whose
  // callback refers to it.
  std::atomic<bool> alive{true};
  FetchJob job("GET", false, [&] { return alive.load(); }, small_limits());
  auto head = recorder();
  job.await_head(head);
  ASSERT_TRUE(job.on_head(head_of(200)));
  std::atomic<bool> stopped{false};
  std::thread worker([&] {
    // More than the buffer holds and nobody reads: the worker waits for the page.
    stopped = !job.on_body(std::string(100, 'x'));
  });
  // Nothing wakes the job here; it has to find out by asking the callback itself, or the join
  // would hang. Whether the flag falls before the worker starts to wait or during it, the outcome
  // is the same.
  alive = false;
  worker.join();
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(job.finished());
}


// --- parts read from local files -----------------------------------------------------------------

namespace fs = std::filesystem;

// Builds a folder the page may read, photos, next to a file it may not. Two links inside the
// folder lead out of it, one to that file and one to a file that doesn't exist.
class FileParts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. What an earlier process with
    // the same id left behind is removed first.
    root = fs::temp_directory_path() / ("vamoli-fileparts-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "photos" / "album");
    // A few MiB, not a multiple of the read buffer, and no two neighbouring bytes alike by chance.
    photo = root / "photos" / "IMG_0001.jpg";
    // 3158073 bytes: 48 reads of 64 KiB and a last one of 12345.
    photo_bytes.resize((3u << 20) + 12345);
    // A fixed seed gives the same bytes in every run. It must not be zero, since the shifts and
    // xors below would then yield zero for ever.
    std::uint32_t x = 7;
    for (auto& c : photo_bytes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = static_cast<char>(x);
    }
    write(photo, photo_bytes);
    write(root / "outside.jpg", "outside");
    fs::create_symlink(root / "outside.jpg", root / "photos" / "escape.jpg");
    fs::create_symlink(root / "gone.jpg", root / "photos" / "dangling.jpg");
    ASSERT_TRUE(scope.allow_directory(root / "photos", Recursive::No));
  }
  void TearDown() override { fs::remove_all(root); }

  static void write(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // when write returns.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Gives null after noting a failure. ASSERT can't be used here because it returns without a
  // value.
  std::shared_ptr<FileSlice> slice(std::uint64_t offset, std::uint64_t length) {
    auto opened = FileSlice::open(scope, photo.string(), offset, length);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
    return opened.ok() ? *opened : nullptr;
  }
  // How many descriptors of this process have the photo open.
  int open_descriptors() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      // The form with an error code does not throw if a descriptor is gone by the time its link is
      // read.
      if (fs::read_symlink(entry.path(), ec) == photo) ++n;
    }
    return n;
  }
  // Reads the whole request body as the client would, in 64 KiB calls.
  static std::string drain(FetchJob& job) {
    std::string body;
    std::vector<char> buffer(64 << 10);
    for (std::size_t n; (n = job.read_body(buffer.data(), buffer.size())) > 0;) body.append(buffer.data(), n);
    return body;
  }

  fs::path root;
  fs::path photo;
  std::string photo_bytes;
  AssetScope scope;
};

TEST_F(FileParts, FilePartsTakeTheirPlaceAmongTheBytesParts) {
  FetchJob job("POST", true, [] { return true; });
  const std::string head = "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n";
  const std::string tail = "\r\n--b--\r\n";
  std::vector<std::shared_ptr<Recorder>> answers;
  // emplace_back returns the new element, so the same recorder is kept for the check below and
  // handed to the job.
  auto add_bytes = [&](std::string bytes) { job.add_body_part(std::move(bytes), answers.emplace_back(recorder())); };
  auto add_file = [&](std::uint64_t offset, std::uint64_t length) {
    job.add_file_part(slice(offset, length), answers.emplace_back(recorder()));
  };
  add_bytes(head);
  add_file(0, photo_bytes.size());
  add_bytes("|");
  // 70000 bytes are more than one read of 65536, so the slice can't come out of a single call.
  add_file(1000, 70000);                  // a slice in the middle, across a read boundary
  add_file(photo_bytes.size(), 0);        // nothing at the very end: allowed, adds nothing
  add_file(photo_bytes.size() - 3, 3);    // the last bytes
  add_bytes(tail);
  for (const auto& answer : answers) EXPECT_EQ(answer->value, Json(nullptr));
  job.await_head(recorder());
  EXPECT_EQ(drain(job), head + photo_bytes + "|" + photo_bytes.substr(1000, 70000) + photo_bytes.substr(photo_bytes.size() - 3) + tail);
  EXPECT_EQ(open_descriptors(), 0);  // each closed once it was read
}

TEST_F(FileParts, TheTextAroundAFileGoesInItsPlaceWithTheFile) {
  FetchJob job("POST", true, [] { return true; });
  const std::string head = "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n";
  const std::string tail = "\r\n--b--\r\n";
  job.add_body_part("<", recorder());
  auto answer = recorder();
  // One call and one answer for three pieces: the text before, the slice and the text after stay
  // together.
  job.add_file_part(slice(0, photo_bytes.size()), answer, head, tail);
  job.add_file_part(slice(2, 5), recorder(), "", "|");  // text on one side only
  EXPECT_EQ(answer->value, Json(nullptr));
  job.await_head(recorder());
  EXPECT_EQ(drain(job), "<" + head + photo_bytes + tail + photo_bytes.substr(2, 5) + "|");
}

TEST_F(FileParts, AFilePartTakesNoRoomInTheQueue) {
  FetchJob job("POST", true, [] { return true; }, small_limits());
  job.add_body_part("0123456789", recorder());  // the queue is full
  auto file = recorder();
  job.add_file_part(slice(0, photo_bytes.size()), file);
  // A bytes part would have to wait here, as "more" does in the cancel test. A file part is
  // answered at once.
  EXPECT_EQ(file->value, Json(nullptr));
  job.cancel();
}

TEST_F(FileParts, RefusesFilesThePageCouldNotRead) {
  struct Case {
    fs::path path;
    std::uint64_t offset, length;
    std::string_view error;
  };
  const auto size = photo_bytes.size();
  // A missing file inside the folder is called unreadable, while one outside gets the same refusal
  // as a file that exists. On lengths, offset 1 with the full size ends one byte past the end. The
  // largest offset plus 2 wraps round to 1, so a check on the bare sum would let it through.
  for (const auto& c : std::initializer_list<Case>{
           {root / "outside.jpg", 0, 7, kPathNotAllowedText},
           {root / "photos" / "escape.jpg", 0, 7, kPathNotAllowedText},  // a link out of the folder
           {root / "photos" / ".." / "outside.jpg", 0, 7, kPathNotAllowedText},
           {"photos/IMG_0001.jpg", 0, 1, kPathNotAllowedText},  // relative
           // Off the scope, missing or not: the same answer, so a page learns nothing of what is there.
           {root / "missing-outside.jpg", 0, 1, kPathNotAllowedText},
           {root / "nowhere" / "IMG_0001.jpg", 0, 1, kPathNotAllowedText},
           {root / "photos" / "nowhere" / ".." / ".." / "outside.jpg", 0, 1, kPathNotAllowedText},
           {root / "photos" / "dangling.jpg", 0, 1, kPathNotAllowedText},  // a link to a missing file off it
           // A NUL ended the path early: the photo before it would have been sent.
           {photo.string() + std::string(1, '\0') + ".txt", 0, 1, kPathNotAllowedText},
           {root / "photos" / "missing.jpg", 0, 1, kFileUnreadableText},
           {root / "photos" / "album", 0, 0, kFileUnreadableText},  // a folder
           {photo, 0, size + 1, kFileTooShortText},
           {photo, size, 1, kFileTooShortText},
           {photo, 1, size, kFileTooShortText},
           {photo, ~std::uint64_t{0}, 2, kFileTooShortText}}) {  // offset + length would wrap
    SCOPED_TRACE(c.path.string() + " " + std::to_string(c.offset) + "+" + std::to_string(c.length));
    // Joining paths does not tidy them, so open gets the ".." parts and the NUL just as written in
    // the table.
    auto opened = FileSlice::open(scope, c.path.string(), c.offset, c.length);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message, c.error);
  }
  // A refusal that comes after the file was opened must close it again.
  EXPECT_EQ(open_descriptors(), 0);
}

TEST_F(FileParts, TheStateRulesOfBytesPartsHold) {
  FetchJob ended("POST", true, [] { return true; });
  ended.await_head(recorder());
  auto late = recorder();
  // The slice is already open when the job turns it away. Both jobs still exist at the descriptor
  // count below, so a refused slice has to be let go at once and not when its job dies.
  ended.add_file_part(slice(0, 1), late);
  EXPECT_EQ(late->error, "the request body has already ended");

  FetchJob over("POST", true, [] { return true; });
  over.on_end(HttpFailure::Connection);
  auto after_end = recorder();
  over.add_file_part(slice(0, 1), after_end);
  EXPECT_EQ(after_end->error, kRequestOverText);
  EXPECT_EQ(open_descriptors(), 0);
}

TEST_F(FileParts, AFileThatShrankAbortsTheExchange) {
  FetchJob job("POST", true, [] { return true; });
  job.add_body_part("head", recorder());
  job.add_file_part(slice(0, photo_bytes.size()), recorder());
  job.add_body_part("tail", recorder());
  auto head = recorder();
  job.await_head(head);
  // Must come after slice(), which checks the length when it opens the file. The shrinking then
  // shows up in the middle of reading, with 3058073 bytes still owed.
  fs::resize_file(photo, 100000);
  // The client's read callback turns the throw into an abort; the body never ends as if complete.
  std::string body;
  std::vector<char> buffer(64 << 10);
  // The bytes read before the throw are kept, as each successful call has been appended by then.
  // "tail" must not follow them.
  EXPECT_ANY_THROW(for (std::size_t n; (n = job.read_body(buffer.data(), buffer.size())) > 0;) body.append(buffer.data(), n));
  EXPECT_EQ(body, "head" + photo_bytes.substr(0, 100000));
  job.on_end(HttpFailure::Aborted);
  // The client reports a mere abort, yet the page learns the cause: the job remembers why its read
  // failed.
  EXPECT_EQ(head->error, kFileChangedText);
  EXPECT_TRUE(job.finished());
  EXPECT_EQ(open_descriptors(), 0);
}

TEST_F(FileParts, ACancelOrTheJobsEndClosesTheFile) {
  auto cancelled = std::make_unique<FetchJob>("POST", true, [] { return true; });
  cancelled->add_file_part(slice(0, photo_bytes.size()), recorder());
  cancelled->add_file_part(slice(5, 10), recorder());
  // Two slices of one file hold two descriptors, one each.
  EXPECT_EQ(open_descriptors(), 2);
  cancelled->cancel();
  // The job still exists here, so it is the cancel that closed the files. Below, with no cancel,
  // the destructor has to do it.
  EXPECT_EQ(open_descriptors(), 0);

  auto dropped = std::make_unique<FetchJob>("POST", true, [] { return true; });
  dropped->add_file_part(slice(0, 1), recorder());
  EXPECT_EQ(open_descriptors(), 1);
  dropped.reset();
  EXPECT_EQ(open_descriptors(), 0);
}

}  // namespace
}  // namespace vamoli::fw
