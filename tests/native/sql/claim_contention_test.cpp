// The upload queue's claim under contention: threads on separate WAL connections (as a second
// process would be) claim rows with the page's select-then-conditional-update; every row must be
// taken exactly once and no statement may fail with SQLITE_BUSY under the busy time-out.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 5000;
constexpr int kThreads = 4;

// The pick index has the two columns compared for equality first and seq last, so the workers'
// query can read the lowest seq straight from it without sorting.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS upload_queue (id TEXT PRIMARY KEY, scope TEXT NOT NULL, seq INTEGER NOT NULL,"
    " identity TEXT NOT NULL, client_upload_id TEXT NOT NULL, target_kind TEXT NOT NULL, target_id INTEGER NOT NULL,"
    " target_name TEXT NOT NULL, name TEXT NOT NULL, path TEXT, has_blob INTEGER NOT NULL DEFAULT 0, meta TEXT,"
    " status TEXT NOT NULL, error TEXT, original_size INTEGER NOT NULL DEFAULT 0, final_size INTEGER, resized INTEGER,"
    " retrying INTEGER, started_at INTEGER, claimed_by TEXT, updated_at INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_upload_queue_identity ON upload_queue(scope, identity);"
    "CREATE INDEX IF NOT EXISTS ix_upload_queue_pick ON upload_queue(scope, status, seq);";

sqlite3* open_connection(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

TEST(ClaimContention, EveryRowIsClaimedOnceAndNothingIsBusy) {
  // mkdtemp writes the unique name over the X's in place, so the text must be a mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vamoli-claim-XXXXXX").string();
  std::filesystem::path folder = mkdtemp(pattern.data());
  std::string path = (folder / "uploads.db").string();

  sqlite3* setup = open_connection(path);
  ASSERT_EQ(sqlite3_exec(setup, kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
  // One transaction around all the inserts spares a commit for each of the 5000 rows.
  ASSERT_EQ(sqlite3_exec(setup, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  // ?1 is used for id, identity, client_upload_id and name, so one bind fills four columns and the
  // unique index on identity holds as long as ids differ.
  sqlite3_prepare_v2(setup,
                     "INSERT INTO upload_queue (id, scope, seq, identity, client_upload_id, target_kind, target_id,"
                     " target_name, name, status, updated_at) VALUES (?1, 't:1', ?2, ?1, ?1, 'gallery', 1, 'g', ?1, 'pending', 0)",
                     -1, &insert, nullptr);
  for (int i = 0; i < kRows; ++i) {
    std::string id = "r" + std::to_string(i);
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ASSERT_EQ(sqlite3_exec(setup, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

  // claims and failures are shared by the workers and changed only under this mutex; lost_races is
  // atomic and needs no lock. After the joins the test reads them without locking.
  std::mutex mutex;
  std::map<std::string, int> claims;
  std::vector<std::string> failures;
  std::atomic<int> lost_races{0};
  // Runs on its own connection, because sharing one would hide the contention between connections
  // that is being tested. It picks the lowest unclaimed row, tries to take it, and repeats until
  // the pick finds nothing.
  auto worker = [&](int n) {
    sqlite3* db = open_connection(path);
    std::string me = "win-" + std::to_string(n);
    sqlite3_stmt* pick = nullptr;
    sqlite3_stmt* take = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id FROM upload_queue WHERE scope = 't:1' AND status = 'pending' AND claimed_by IS NULL"
                       " ORDER BY seq LIMIT 1",
                       -1, &pick, nullptr);
    sqlite3_prepare_v2(db,
                       "UPDATE upload_queue SET claimed_by = ?1, updated_at = 1 WHERE id = ?2 AND claimed_by IS NULL"
                       " AND status = 'pending'",
                       -1, &take, nullptr);
    for (;;) {
      int rc = sqlite3_step(pick);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        std::lock_guard lock(mutex);
        failures.push_back(std::string("select: ") + sqlite3_errmsg(db));
        break;
      }
      // The id is copied before the reset, since the pointer from sqlite3_column_text is no longer
      // valid after it.
      std::string id(reinterpret_cast<const char*>(sqlite3_column_text(pick, 0)));
      // Resetting ends the read before the update starts. With the select still open, the update
      // would have to turn an old snapshot into a write, which SQLite refuses with SQLITE_BUSY at
      // once if another connection has written since, whatever the time-out.
      sqlite3_reset(pick);
      sqlite3_bind_text(take, 1, me.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(take, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(take);
      sqlite3_reset(take);
      if (rc != SQLITE_DONE) {
        std::lock_guard lock(mutex);
        failures.push_back(std::string("update: ") + sqlite3_errmsg(db));
        break;
      }
      // The update repeats the "claimed_by IS NULL" test, so of two workers that picked r7 the
      // first changes 1 row and the second 0. The second still gets SQLITE_DONE; only the change
      // count tells a win from a lost race, after which the loop picks again.
      if (sqlite3_changes(db) == 1) {
        std::lock_guard lock(mutex);
        ++claims[id];
      } else {
        ++lost_races;
      }
    }
    // Statements must be finalized before the close, as sqlite3_close refuses while one is
    // outstanding.
    sqlite3_reset(pick);
    sqlite3_finalize(pick);
    sqlite3_finalize(take);
    sqlite3_close(db);
  };
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) threads.emplace_back(worker, n);
  for (auto& t : threads) t.join();

  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(failures.empty()) << failures.front();
  // The size proves that no row was missed and the counts below that none was taken twice; either
  // check alone would let the other mistake through.
  EXPECT_EQ(claims.size(), static_cast<std::size_t>(kRows));
  for (const auto& [id, count] : claims) EXPECT_EQ(count, 1) << id;
  sqlite3_stmt* left = nullptr;
  // Asks the database itself as well, so the result does not rest on the workers' own tally.
  sqlite3_prepare_v2(setup, "SELECT count(*) FROM upload_queue WHERE claimed_by IS NULL", -1, &left, nullptr);
  ASSERT_EQ(sqlite3_step(left), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(left, 0), 0);
  sqlite3_finalize(left);
  sqlite3_close(setup);
  std::filesystem::remove_all(folder);
  // Printed and not checked, since the number depends on how the threads happen to be scheduled.
  std::printf("lost races: %d\n", lost_races.load());
}

}  // namespace
