/*
 * Checks the start-up chores on real files: pruning the preview folder by name, extension and age,
 * creating that folder and allowing it in the asset scope, and emptying one table of an SQLite
 * database. The pruning tests give files times relative to a fixed "now", so limits can be tested
 * to the nanosecond. Each test works in a temporary folder of its own and removes it at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/context.h"
#include "lib/setup.h"

namespace vamoli::lib {
namespace {

namespace fs = std::filesystem;
constexpr WallNanos kSecond = 1'000'000'000LL;
// 7 days of 86,400 seconds are 604,800 seconds.
constexpr WallNanos kWeek = 604'800LL * kSecond;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vamoli-test-XXXXXX").string();
    // mkdtemp() writes the chosen name over the six X characters in place, so it needs a mutable
    // buffer.
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(m_path); }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

// Creates a one-byte file and then dates it. The order matters, because writing would set the
// modification time back to the present.
void touch(const fs::path& p, WallNanos mtime) {
  std::ofstream(p) << "x";
  // Access and modification time, split into seconds and nanoseconds. For "over.jpg" below, one
  // nanosecond past a week before now gives 1,799,395,199 s and 999,999,999 ns.
  timespec times[2] = {{mtime / kSecond, mtime % kSecond}, {mtime / kSecond, mtime % kSecond}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(PrunePreviewFolder, KeepsAndDeletesByExtensionAndAge) {
  TempDir tmp;
  // A fixed time passed to the function under test, so the ages below are exact and don't depend
  // on how long the test runs.
  const WallNanos now = 1'800'000'000LL * kSecond;
  struct Case {
    const char* name;
    WallNanos age;
    bool kept;
  };
  const Case cases[] = {
      {"fresh.part", kSecond, false},         // interrupted download: gone whatever its age
      {"FRESH.PART", kSecond, true},          // the extension is compared case-sensitively
      {"old.PART", kWeek + 1, false},         // ... and then judged by age
      {"a.b.part", 0, false},
      {".part", kSecond, true},               // a dot file has no extension
      {"part", kSecond, true},
      {"exact.jpg", kWeek, true},             // exactly 7 days and 0 ns stays
      {"over.jpg", kWeek + 1, false},         // one nanosecond more goes
      {"future.jpg", -10 * kSecond, true},    // a time in the future stays
      {"recent.jpg", kWeek - kSecond, true},
      {"raw-00ab.jpg", kSecond, false},       // a RAW development of an earlier run goes at once
      {"raw-00ab.png", kSecond, true},        // ... only that name
      {"thumb-raw-1.jpg", kSecond, true},
  };
  for (const auto& c : cases) touch(tmp.path() / c.name, now - c.age);
  fs::create_directory(tmp.path() / "old-folder");
  // Creating this file refreshes the folder's own modification time, so the folder is dated
  // afterwards, not before.
  touch(tmp.path() / "old-folder" / "inside.jpg", now - 2 * kWeek);
  // A folder whose name would condemn a file: the extension rule must apply to files alone.
  fs::create_directory(tmp.path() / "folder.part");
  // Two weeks old, so the folder would be past the limit if folders were judged by age.
  timespec old[2] = {{(now - 2 * kWeek) / kSecond, 0}, {(now - 2 * kWeek) / kSecond, 0}};
  ::utimensat(AT_FDCWD, (tmp.path() / "old-folder").c_str(), old, 0);

  prune_preview_folder(tmp.path(), now);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(tmp.path() / c.name), c.kept);
  }
  EXPECT_TRUE(fs::exists(tmp.path() / "old-folder" / "inside.jpg"));  // sub-folders are never entered
  EXPECT_TRUE(fs::exists(tmp.path() / "folder.part"));
}

TEST(PrunePreviewFolder, JudgesALinkByItsOwnTimeAndNeverTouchesItsTarget) {
  TempDir tmp;
  const WallNanos now = 1'800'000'000LL * kSecond;
  fs::path target = tmp.path() / "target.jpg";
  fs::create_directory(tmp.path() / "preview");
  // Older than the limit and outside the swept folder, so it would be lost if the link were
  // followed when deleting.
  touch(target, now - 3 * kWeek);
  fs::path link = tmp.path() / "preview" / "link.jpg";
  fs::create_symlink(target, link);
  timespec times[2] = {{(now - 2 * kWeek) / kSecond, 0}, {(now - 2 * kWeek) / kSecond, 0}};
  // Without AT_SYMLINK_NOFOLLOW this would date the target and leave the link itself fresh.
  ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

  prune_preview_folder(tmp.path() / "preview", now);

  // is_symlink() looks at the link itself, while exists() would follow it to the target.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
}

TEST(PrunePreviewFolder, MissingFolderIsNoError) {
  TempDir tmp;
  prune_preview_folder(tmp.path() / "absent", wall_clock_now());
  EXPECT_FALSE(fs::exists(tmp.path() / "absent"));
}

TEST(AppSetup, CreatesThePreviewFolderAndAllowsItWithoutSubFolders) {
  TempDir tmp;
  ::setenv("XDG_CACHE_HOME", tmp.path().c_str(), 1);
  // The preview folder is expected below XDG_CACHE_HOME, so the variable is set before the app
  // handle is made.
  fw::AppHandle app(fw::generate_context());
  ASSERT_TRUE(app_setup(app).ok());

  fs::path preview = tmp.path() / "app.vamoligraduella.uploader" / "preview";
  ASSERT_TRUE(fs::is_directory(preview));
  std::ofstream(preview / "a.jpg") << "x";
  fs::create_directory(preview / "sub");
  std::ofstream(preview / "sub" / "b.jpg") << "x";
  EXPECT_TRUE(app.asset_scope().is_allowed(preview / "a.jpg"));
  EXPECT_FALSE(app.asset_scope().is_allowed(preview / "sub" / "b.jpg"));
  // The text of this path starts with the preview folder, yet it climbs out twice and ends at a
  // sibling named preview-elsewhere. A plain comparison of prefixes would let it through.
  EXPECT_FALSE(app.asset_scope().is_allowed(preview / "sub" / ".." / ".." / "preview-elsewhere"));

  // A second start prunes what it finds and keeps the folder.
  std::ofstream(preview / "c.part") << "x";
  ASSERT_TRUE(app_setup(app).ok());
  EXPECT_FALSE(fs::exists(preview / "c.part"));
  EXPECT_TRUE(fs::exists(preview / "a.jpg"));
}

}  // namespace
}  // namespace vamoli::lib

namespace {

TEST(ForgetUploadInstances, ClearsOnlyTheHeartbeats) {
  // The process id keeps test programs that run at the same time out of each other's folder.
  auto folder = std::filesystem::temp_directory_path() / ("vamoli-forget-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  vamoli::lib::forget_upload_instances(folder);  // no file: nothing happens
  EXPECT_FALSE(std::filesystem::exists(folder / "uploads.db"));
  sqlite3* db = nullptr;
  // sqlite3_open() prepares a new database, and the statements below write the file. The
  // connection stays open while the function under test works on the same file.
  ASSERT_EQ(sqlite3_open((folder / "uploads.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE upload_queue_instances (id TEXT PRIMARY KEY, seen_at INTEGER NOT NULL);"
                         "CREATE TABLE upload_queue (id TEXT, claimed_by TEXT);"
                         "INSERT INTO upload_queue_instances VALUES ('w1', 1), ('w2', 2);"
                         "INSERT INTO upload_queue VALUES ('r1', 'w1');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  vamoli::lib::forget_upload_instances(folder);
  // Runs a query that yields one number. The column is read before sqlite3_finalize(), which ends
  // the row's life.
  auto count = [db](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_step(stmt);
    int n = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
  };
  EXPECT_EQ(count("SELECT count(*) FROM upload_queue_instances"), 0);
  // The queue row stays even though w1, the instance that claimed it, has just been cleared.
  EXPECT_EQ(count("SELECT count(*) FROM upload_queue"), 1);
  sqlite3_close(db);
  std::filesystem::remove_all(folder);
}

}  // namespace
