// The originals cache against the fake FileStation: names, permissions, reuse, failures that
// leave nothing behind, and clearing one account.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "nas_fixture.h"
#include "synology/api.h"

namespace vamoli::synology::testing {
namespace {

namespace fs = std::filesystem;

// Reads bytes unchanged. A file that cannot be opened gives an empty string, which fails any
// comparison with expected content.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. A failed stat
// gives 0, which matches none of the modes expected below.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FetchTest : public NasTest {
 protected:
  // The host and account here must match at() and the "admin" that the tests pass to
  // fetch_original, because the folder is derived from both.
  fs::path folder() const { return syno_cache_path(env.cache_root, account_key("127.0.0.1", "admin")); }
  fs::path file_for(const std::string& path) const { return folder() / original_file_name("127.0.0.1", "admin", path); }
  // Counts download requests in the HTTP listener's log. Reading the log does not clear it, so the
  // numbers add up over a test; sign_in and reset start them again from zero.
  std::size_t downloads() {
    std::size_t n = 0;
    for (const auto& entry : nas().log())
      for (const auto& [key, value] : entry.params) n += key == "api" && value == "SYNO.FileStation.Download";
    return n;
  }
};

TEST_F(FetchTest, StoresTheOriginalPrivatelyAndServesItAgainFromTheCache) {
  auto sid = nas().sign_in();
  // An object gives a file its exact content, while a plain number gives its size in bytes. The
  // first two share a base name in different folders, to show that the cache keeps them apart.
  nas().script({{"files", {{"/photo/a/IMG_1.CR2", {{"content", "original a"}}},
                           {"/photo/b/IMG_1.CR2", {{"content", "original b"}}},
                           {"/photo/big.jpg", 3'000'000}}}});
  auto a = fetch_original(env, at(), "admin", sid, "/photo/a/IMG_1.CR2");
  auto b = fetch_original(env, at(), "admin", sid, "/photo/b/IMG_1.CR2");
  ASSERT_TRUE(a.ok()) << a.error().message;
  ASSERT_TRUE(b.ok()) << b.error().message;
  EXPECT_EQ(a->get<std::string>(), file_for("/photo/a/IMG_1.CR2").string());
  EXPECT_EQ(b->get<std::string>(), file_for("/photo/b/IMG_1.CR2").string());
  // Both originals are called IMG_1.CR2, so the distinguishing part of the cached name must come
  // before the "_IMG_1.CR2" checked next.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(a->get<std::string>().ends_with("_IMG_1.CR2"));
  EXPECT_EQ(read_file(a->get<std::string>()), "original a");
  EXPECT_EQ(read_file(b->get<std::string>()), "original b");
  // Only the owner may read or write the file, and only the owner may enter the account's folder
  // or the one above it.
  EXPECT_EQ(mode_of(a->get<std::string>()), 0600u);
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(folder().parent_path()), 0700u);
  EXPECT_TRUE(scope.is_allowed(a->get<std::string>()));
  EXPECT_FALSE(fs::exists(partial_path(file_for("/photo/a/IMG_1.CR2"))));

  auto big = fetch_original(env, at(), "admin", sid, "/photo/big.jpg");
  ASSERT_TRUE(big.ok()) << big.error().message;
  EXPECT_EQ(fs::file_size(big->get<std::string>()), 3'000'000u);
  // One request for each of a, b and big.jpg. The later counts build on this 3.
  EXPECT_EQ(downloads(), 3u);

  // Again: from the cache, with no request.
  fw::AssetScope fresh;
  // The new scope has allowed nothing yet, so the check below proves that a cache hit also allows
  // its path, not just a download.
  env.scope = &fresh;
  auto again = fetch_original(env, at(), "admin", sid, "/photo/a/IMG_1.CR2");
  EXPECT_EQ(again->get<std::string>(), a->get<std::string>());
  EXPECT_TRUE(fresh.is_allowed(again->get<std::string>()));
  EXPECT_EQ(downloads(), 3u);

  // An empty cached file is fetched again.
  std::ofstream(a->get<std::string>(), std::ios::trunc).close();
  ASSERT_TRUE(fetch_original(env, at(), "admin", sid, "/photo/a/IMG_1.CR2").ok());
  EXPECT_EQ(read_file(a->get<std::string>()), "original a");
  // The refetch adds one to the earlier 3: a zero-length file does not count as a cache hit.
  EXPECT_EQ(downloads(), 4u);
}

TEST_F(FetchTest, AFailedDownloadLeavesNoFileBehind) {
  auto sid = nas().sign_in();
  nas().script({{"files", {{"/photo/x.jpg", 200'000}}}});
  struct Case {
    const char* name;
    Json script;  // fake NAS script for this case
    Json fault;   // fake-http fault, or null
    const char* want;  // the message, or its prefix when it ends with ": "
  };
  // The failures come from three places: a path the NAS does not have, a scripted refusal of the
  // download, and a one-time fault that replaces the whole HTTP answer. A refusal with an error
  // code gets that code's message, while one that claims success without sending a file gets the
  // general refusal.
  const Case cases[] = {
      {"not on the NAS", Json::object(), nullptr, "Pasta ou arquivo não encontrado no NAS."},
      {"refused with an error", {{"download", {{"refuse", {{"code", 402}}}}}}, nullptr, "Sem permissão para acessar."},
      {"refused with success", {{"download", {{"refuse", {{"success", true}}}}}}, nullptr, "O Synology recusou o download."},
      {"proxy error page", Json::object(),
       {{"action", "status"}, {"status", 404}, {"contentType", "text/html"}, {"body", "<html>404</html>"}},
       "HTTP 404 ao baixar do Synology"},
      {"JSON that is not an envelope", Json::object(),
       {{"action", "status"}, {"status", 200}, {"contentType", "application/json"}, {"body", "{oops"}},
       "Resposta inválida do Synology: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Script changes outlast a case, so a refusal left by the previous one is lifted before this
    // case applies its own.
    nas().script({{"download", {{"refuse", nullptr}, {"cutAfterBytes", nullptr}}}});
    nas().script(c.script);
    if (!c.fault.is_null()) nas().fault(c.fault);
    // Just the first case asks for a path that was not scripted. The others ask for a file that
    // exists, so their failure can only come from the script or the fault.
    std::string path = std::string(c.name) == "not on the NAS" ? "/photo/none.jpg" : "/photo/x.jpg";
    auto text = message(fetch_original(env, at(), "admin", sid, path));
    if (std::string(c.want).ends_with(": ")) EXPECT_TRUE(text.starts_with(c.want)) << text;
    else EXPECT_EQ(text, c.want);
    // The cases share /photo/x.jpg, so a file left by one failure could be served from the cache
    // in the next case and hide its error.
    EXPECT_FALSE(fs::exists(file_for(path)));
    EXPECT_FALSE(fs::exists(partial_path(file_for(path))));
  }

  // The connection breaks in the middle of the body: the client's text alone, and the partial
  // file is removed.
  nas().script({{"download", {{"refuse", nullptr}, {"cutAfterBytes", 1000}}}});
  auto text = message(fetch_original(env, at(), "admin", sid, "/photo/x.jpg"));
  // This prefix belongs to downloads that cannot connect at all. Once the body has begun, the
  // client's text must stand without it.
  EXPECT_FALSE(text.starts_with("Falha ao baixar do Synology")) << text;
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(fs::exists(file_for("/photo/x.jpg")));
  EXPECT_FALSE(fs::exists(partial_path(file_for("/photo/x.jpg"))));
}

TEST_F(FetchTest, LocalFailuresAnswerTheirMessages) {
  auto sid = nas().sign_in();
  // The temporary file cannot be written: a folder stands in its place.
  fs::create_directories(partial_path(file_for("/photo/2024/IMG_0001.jpg")));
  // Opening a directory for writing fails, so the error arises on the local disk although the NAS
  // would deliver the file.
  auto text = message(fetch_original(env, at(), "admin", sid, "/photo/2024/IMG_0001.jpg"));
  EXPECT_TRUE(text.starts_with("Não foi possível gravar o arquivo baixado: ")) << text;
  EXPECT_FALSE(fs::exists(file_for("/photo/2024/IMG_0001.jpg")));

  // The cache folder cannot be made: a file stands where a folder must go.
  fs::create_directories(cache.path() / "blocked");
  // This is the name of the folder the cache needs directly under its root. As a regular file, it
  // stops any folder from being created below it.
  std::ofstream(cache.path() / "blocked" / "vamoli-esteira-syno") << "x";
  // The root changes only now, so the first half ran in the fixture's usual cache and met only the
  // blocked temporary file.
  env.cache_root = cache.path() / "blocked";
  text = message(fetch_original(env, at(), "admin", sid, "/photo/2024/IMG_0001.jpg"));
  EXPECT_TRUE(text.starts_with("Não foi possível preparar o cache local: ")) << text;
}

TEST_F(FetchTest, ConcurrentFetchesOfOneOriginalDownloadItOnce) {
  auto sid = nas().sign_in();
  nas().script({{"files", {{"/photo/big.CR3", 2'000'000}}}});
  // Each slot starts as an error, so a thread that never stores its answer fails the check below.
  // The vector has its full size before the threads start, which keeps the references they write
  // through valid.
  std::vector<lib::Answer> answers(4, Error{"not run"});
  std::vector<std::thread> threads;
  for (auto& answer : answers)
    threads.emplace_back([&] { answer = fetch_original(env, at(), "admin", sid, "/photo/big.CR3"); });
  // All threads must have finished before the answers are read, since each writes its slot without
  // a lock.
  for (auto& t : threads) t.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(fs::file_size(answer->get<std::string>()), 2'000'000u);
  }
  // Four simultaneous calls, one request: the calls that did not download must still answer with
  // the complete file, as the size check above shows.
  EXPECT_EQ(downloads(), 1u);
}

TEST_F(FetchTest, ClearingTheCacheRemovesOneAccountOnly) {
  auto sid = nas().sign_in();
  auto mine = fetch_original(env, at(), "admin", sid, "/photo/2024/IMG_0001.jpg");
  ASSERT_TRUE(mine.ok()) << mine.error().message;
  // Each neighbour differs from the cleared account in one part of the key, first the account name
  // and then the host, so clearing by either part alone would delete a kept file.
  auto other_account = syno_cache_path(env.cache_root, account_key("127.0.0.1", "outra"));
  auto other_host = syno_cache_path(env.cache_root, account_key("127.0.0.2", "admin"));
  for (const auto& dir : {other_account, other_host}) {
    fs::create_directories(dir);
    std::ofstream(dir / "kept.jpg") << "x";
  }
  // message() renders a successful null answer as "(ok) null", so this checks both success and the
  // absence of a value.
  EXPECT_EQ(message(clear_cache(env, "127.0.0.1", "admin")), "(ok) null");
  // The account's folder itself must go, not just the files in it.
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(fs::exists(other_account / "kept.jpg"));
  EXPECT_TRUE(fs::exists(other_host / "kept.jpg"));
  // An account that never fetched anything.
  EXPECT_EQ(message(clear_cache(env, "127.0.0.1", "admin")), "(ok) null");
  EXPECT_EQ(message(clear_cache(env, "nunca", "ninguem")), "(ok) null");
}

}  // namespace
}  // namespace vamoli::synology::testing
