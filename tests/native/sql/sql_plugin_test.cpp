// The sql plugin's databases: names confined to the data folder, bound values of every type,
// clear errors that leave the connection usable, and one connection shared by every window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>

#include "framework/plugins/sql.h"

namespace {

using vamoli::Json;
using vamoli::Result;
using vamoli::fw::plugins::sql_detail::Databases;
using ::testing::HasSubstr;
using namespace std::string_literals;

// Owns a fresh folder for one test and deletes it with everything inside on destruction, so
// whatever has files open in it should be destroyed first.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vamoli-sql-XXXXXX").string();
    m_path = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(m_path); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Waits for one answer of the database's worker.
template <class Call>
Result<Json> await(Call call) {
  // The promise lives on this stack frame and is captured by reference, which works because get()
  // blocks until the callback has delivered. The call must answer exactly once: with no answer the
  // test hangs, and a second set_value would throw.
  std::promise<Result<Json>> promise;
  auto future = promise.get_future();
  call([&promise](Result<Json> result) { promise.set_value(std::move(result)); });
  return future.get();
}

// Binds one database name to the shared Databases object and turns its callback calls into
// blocking ones. Making a Db opens nothing; load has to come first.
struct Db {
  Databases& dbs;
  std::string name = "sqlite:uploads.db";
  Result<Json> load(const std::string& user = "main") {
    return await([&](auto done) { dbs.load(name, user, done); });
  }
  Result<Json> execute(const std::string& query, Json values = Json::array()) {
    return await([&](auto done) { dbs.execute(name, query, values, done); });
  }
  Result<Json> select(const std::string& query, Json values = Json::array()) {
    return await([&](auto done) { dbs.select(name, query, values, done); });
  }
};

// For a success it returns the answer in brackets, so a test that expected an error prints what
// came back instead.
std::string error_of(const Result<Json>& result) { return result ? "(no error: " + result->dump() + ")" : result.error().message; }

class SqlPlugin : public ::testing::Test {
 protected:
  // The order of these members matters: each one is built from those above it, and destruction
  // runs in reverse, so the databases go before their folder is deleted.
  TempFolder temp;
  // Only the path is formed here. The folder does not exist until a load creates it.
  std::filesystem::path folder = temp.path() / "app.vamoligraduella.uploader";
  Databases dbs{folder};
  Db db{dbs};
};

TEST_F(SqlPlugin, NamesStayInsideTheDataFolder) {
  struct Case {
    std::string name;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"sqlite:uploads.db", true},
                                         {"sqlite:a-b_c.v2.sqlite", true},
                                         {"uploads.db", false},
                                         {"sqlite:", false},
                                         {"sqlite:../uploads.db", false},
                                         {"sqlite:..", false},
                                         {"sqlite:.hidden.db", false},
                                         {"sqlite:/etc/passwd", false},
                                         {"sqlite:sub/x.db", false},
                                         {"sqlite:%2e%2e%2fx.db", false},
                                         {"sqlite::memory:", false},
                                         {"sqlite:x.db?mode=ro", false},
                                         {std::string("sqlite:x.db\0y", 13), false},
                                         // The files SQLite keeps beside a database in use.
                                         {"sqlite:uploads.db-wal", false},
                                         {"sqlite:uploads.db-shm", false},
                                         {"sqlite:uploads.db-journal", false},
                                         {"sqlite:uploads.db-WAL", false},
                                         {"sqlite:uploads.db-mj1A2B3C9FF", false}}) {
    // The name is tried twice, through path_of and through a real load, so the rule cannot hold in
    // one and be skipped in the other. Percent escapes are refused as they stand, not decoded, and
    // the side-file endings are matched in either case.
    auto path = dbs.path_of(c.name);
    EXPECT_EQ(path.ok(), c.ok) << c.name;
    if (path) {
      // An accepted name must be a direct child of the data folder, not merely somewhere below it.
      EXPECT_EQ(path->parent_path(), folder) << c.name;
    }
    Db other{dbs, c.name};
    auto loaded = other.load();
    EXPECT_EQ(loaded.ok(), c.ok) << c.name << ": " << error_of(loaded);
    if (!c.ok) {
      EXPECT_THAT(error_of(loaded), HasSubstr("invalid database name"));
    }
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "uploads.db"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "uploads.db"));
  // The folder made by the load must be open to its owner alone (mode 0700), with no rights for
  // group or others.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

// Every entry under root but the data folder, with its size: what a statement must never change.
std::map<std::string, std::uintmax_t> outside(const std::filesystem::path& root, const std::filesystem::path& folder) {
  std::map<std::string, std::uintmax_t> out;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
    // The data folder is left out and not descended into, since SQLite changes files there all the
    // time.
    if (it->path() == folder) {
      it.disable_recursion_pending();
      continue;
    }
    // Directories are entered with size 0, so a new empty folder shows up as well. The comparison
    // sees paths and sizes, not contents.
    out[it->path().string()] = it->is_regular_file() ? it->file_size() : 0;
  }
  return out;
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) out.insert(entry.path().filename().string());
  return out;
}

TEST_F(SqlPlugin, StatementsReachNoOtherFile) {
  const auto home = temp.path() / "home";
  std::filesystem::create_directories(home);
  // An empty file is a valid empty database to SQLite, so this allows attaching to a file that
  // already exists to be tried as well as creating a new one.
  std::ofstream(home / "notes.db") << "";
  ASSERT_TRUE(db.load());
  ASSERT_TRUE(db.execute("CREATE TABLE t (v INTEGER)"));
  ASSERT_TRUE(db.execute("INSERT INTO t VALUES (1)"));
  // Taken after the set-up and before the first refused statement, so any later difference comes
  // from the statements under test.
  const auto before = outside(temp.path(), folder);
  const std::string target = (home / "copy.db").string();
  struct Case {
    std::string query;
    Json values = Json::array();
  };
  // The target is given as a literal, a bound value and a joined expression, and the keywords in
  // both cases, so a check that only searched for one spelling would fail here. The s suffix keeps
  // the NUL and the text after it in the string.
  for (const Case& c : std::vector<Case>{
           {"ATTACH DATABASE '" + target + "' AS other"},
           {"attach '" + target + "' as other"},
           {"ATTACH '" + (home / "notes.db").string() + "' AS other"},
           {"ATTACH $1 AS other", Json::array({target})},
           {"ATTACH '" + home.string() + "/' || 'copy.db' AS other"},
           {"ATTACH ':memory:' AS other"},
           {"VACUUM INTO '" + target + "'"},
           {"VACUUM main INTO '" + target + "'"},
           {"vacuum into $1", Json::array({target})},
           {"DETACH DATABASE main"},
           {"PRAGMA temp_store_directory = '" + home.string() + "'"},
           // A NUL hid the rest of the text from SQLite: the first statement ran, the second was dropped.
           {"INSERT INTO t VALUES (2)\0; DELETE FROM t"s},
           {"SELECT 1\0"s},
       }) {
    SCOPED_TRACE(c.query);
    // Both entry points are tried, since a check made in only one of them would leave the other
    // open.
    EXPECT_FALSE(db.execute(c.query, c.values));
    EXPECT_FALSE(db.select(c.query, c.values));
  }
  EXPECT_THAT(error_of(db.execute("SELECT 1\0"s)), HasSubstr("NUL"));
  EXPECT_EQ(outside(temp.path(), folder), before);
  // The whole set is compared, so an extra file fails the test. The -shm and -wal files are there
  // because the connection is open in WAL mode.
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"uploads.db", "uploads.db-shm", "uploads.db-wal"}));
  auto rows = db.select("SELECT v FROM t");
  ASSERT_TRUE(rows);
  // Still the single row 1: neither the INSERT before the NUL nor the DELETE after it has run.
  EXPECT_EQ(*rows, Json::parse(R"([{"v":1}])"));

  // What the page runs on its queue still works, a plain VACUUM included.
  for (const char* query : {"PRAGMA journal_mode=WAL", "PRAGMA user_version = 3", "PRAGMA foreign_keys = ON",
                            "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET v = v + 10 WHERE v = NEW.v; END",
                            "INSERT INTO t VALUES (2)", "VACUUM"}) {
    // The trigger holds a semicolon and a BEGIN within its body, and must still pass as one
    // statement that opens no transaction.
    auto done = db.execute(query);
    EXPECT_TRUE(done) << query << ": " << error_of(done);
  }
  auto journal = db.select("PRAGMA journal_mode");
  ASSERT_TRUE(journal);
  EXPECT_EQ((*journal)[0]["journal_mode"], "wal");
  // The trigger adds 10 to each newly inserted value, so the 2 became 12, while the 1 was there
  // before the trigger and stays.
  EXPECT_EQ(*db.select("SELECT v FROM t ORDER BY v"), Json::parse(R"([{"v":1},{"v":12}])"));
  EXPECT_EQ(outside(temp.path(), folder), before);
}

// A cheap fuzz pass over the statement checks: texts stitched from the pieces of the refused forms.
// Whatever runs, nothing outside the data folder changes and no other file appears in it.
TEST_F(SqlPlugin, StitchedStatementsReachNoOtherFile) {
  const auto home = temp.path() / "home";
  std::filesystem::create_directories(home);
  ASSERT_TRUE(db.load());
  ASSERT_TRUE(db.execute("CREATE TABLE t (v INTEGER)"));
  // No database but the loaded one may leave a trace, so one snapshot before the loop is enough to
  // judge all 3000 statements together.
  const auto before = outside(temp.path(), folder);
  const std::string quoted = "'" + (home / "x.db").string() + "'";
  const std::vector<std::string> pieces{
      "ATTACH", "DATABASE", "VACUUM", "INTO", "DETACH", "AS", "x", "main", quoted, "$1", "?", ";", std::string(1, '\0'),
      "--", "/*", "*/", "'", "\"", "(", ")", "||", "SELECT 1", "INSERT INTO t VALUES (1)", "PRAGMA",
      "temp_store_directory", "=", "WITH", "BEGIN", "COMMIT", ",", "\n"};
  // The fixed seed makes each run try the same texts, so a failure can be repeated.
  std::uint32_t seed = 30;
  // A linear congruential step that relies on unsigned wrap-around; dividing by 65536 drops the
  // low bits, which repeat quickly. From seed 30 the first state is 3040698623, which gives 46397,
  // and 46397 % 7 = 1, so the first statement has 1 + 1 = 2 pieces.
  auto next = [&seed](std::uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
  int ran = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string query;
    for (std::uint32_t k = 1 + next(7); k > 0; --k) query += pieces[next(static_cast<std::uint32_t>(pieces.size()))] + " ";
    // A value is passed only if the text has a placeholder sign, because a value that no parameter
    // uses is refused and would keep harmless statements from running.
    Json values = query.find('$') != std::string::npos || query.find('?') != std::string::npos
                      ? Json::array({(home / "x.db").string()})
                      : Json::array();
    // Most answers may well be errors; what matters is only what the statements that do run leave
    // behind.
    auto done = next(2) == 0 ? db.execute(query, values) : db.select(query, values);
    if (done) ++ran;
    if (done && query.find('\0') != std::string::npos) ADD_FAILURE() << "a statement with a NUL ran: " << query;
  }
  // Guards against an empty proof: if every statement were refused, the checks below would pass
  // without testing anything.
  EXPECT_GT(ran, 0);
  EXPECT_EQ(outside(temp.path(), folder), before);
  // Only the prefix is compared, so the journal files beside the database may come and go.
  for (const auto& name : names_in(folder)) EXPECT_TRUE(name.starts_with("uploads.db")) << name;
}

TEST_F(SqlPlugin, AnswersAreCappedInRowsAndBytes) {
  ASSERT_TRUE(db.load());
  // Counts from 1 up to $1 rows without needing a table, so the size of the answer is set by the
  // bound value.
  const std::string counting = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT $1) SELECT x FROM c";
  // Reaches the limit by the number of rows, each holding one small number.
  auto many = db.select(counting, Json::array({3'000'000}));
  EXPECT_THAT(error_of(many), HasSubstr("the answer is too large"));
  // hex writes two characters for each byte, so each column is 20,000,000 characters and the
  // single row 40,000,000: the limit must count bytes as well as rows.
  auto wide = db.select("SELECT hex(zeroblob(10000000)) AS a, hex(zeroblob(10000000)) AS b");
  EXPECT_THAT(error_of(wide), HasSubstr("the answer is too large"));
  // A single blob has to be stopped too, not only text or the sum of several columns.
  EXPECT_THAT(error_of(db.select("SELECT zeroblob(40000000) AS a")), HasSubstr("the answer is too large"));
  // The page's largest reads stay well inside, and the connection goes on after a refusal.
  auto queue = db.select(counting, Json::array({100'000}));
  // This runs on the connection that has just refused three answers, so it also shows that a
  // refused select leaves no unfinished statement in the way.
  ASSERT_TRUE(queue) << error_of(queue);
  EXPECT_EQ(queue->size(), 100'000u);
}

TEST_F(SqlPlugin, BindsEveryValueTypeAndReadsItBack) {
  ASSERT_TRUE(db.load());
  // v has no declared type, so SQLite stores each value as it was bound and the test sees the
  // binding, not a column's conversion.
  ASSERT_TRUE(db.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v)"));
  struct Case {
    Json value;
    Json read;
  };
  const std::string hostile = "x'); DROP TABLE t; --";
  // Booleans come back as 1 and 0 because SQLite has no boolean type. 9007199254740993 is 2^53 +
  // 1, which a double cannot hold, so it would change if integers passed through floating point.
  // 9223372036854775807 is the largest value an SQLite integer can take.
  std::vector<Case> cases{{nullptr, nullptr},
                          {true, 1},
                          {false, 0},
                          {-42, -42},
                          {Json(std::int64_t{9007199254740993}), Json(std::int64_t{9007199254740993})},
                          {Json(std::uint64_t{9223372036854775807ULL}), Json(std::int64_t{9223372036854775807LL})},
                          {2.5, 2.5},
                          {"ação 📷", "ação 📷"},
                          {hostile, hostile},
                          {"", ""}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto written = db.execute("INSERT INTO t (k, v) VALUES ($1, $2)", Json::array({i, cases[i].value}));
    ASSERT_TRUE(written) << error_of(written);
    EXPECT_EQ((*written)["rowsAffected"], 1);
    // k is an INTEGER PRIMARY KEY and so is the row id itself, which makes the last insert id
    // equal to the k just written.
    EXPECT_EQ((*written)["lastInsertId"], i);
  }
  auto rows = db.select("SELECT k, v FROM t ORDER BY k");
  ASSERT_TRUE(rows) << error_of(rows);
  ASSERT_EQ(rows->size(), cases.size());
  // The hostile text must come back unchanged, and the table must still exist to be read: a bound
  // value is data and is not parsed as SQL.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ((*rows)[i]["v"], cases[i].read) << cases[i].value.dump();

  // "$N" picks by number, not by order of appearance; "?" by position.
  auto picked = db.select("SELECT $2 AS b, $1 AS a, $2 AS c", Json::array({"one", "two"}));
  ASSERT_TRUE(picked) << error_of(picked);
  // $2 comes first in the text and is used twice, yet two values are enough; binding by order of
  // appearance would give b "one".
  EXPECT_EQ((*picked)[0], (Json{{"b", "two"}, {"a", "one"}, {"c", "two"}}));
  auto positional = db.select("SELECT ? AS a, ? AS b", Json::array({1, 2}));
  ASSERT_TRUE(positional) << error_of(positional);
  EXPECT_EQ((*positional)[0], (Json{{"a", 1}, {"b", 2}}));

  // Bytes and invalid text written by other programs still come back as a readable answer.
  auto odd = db.select("SELECT x'00ff10' AS bytes, CAST(x'61ff62' AS TEXT) AS text");
  ASSERT_TRUE(odd) << error_of(odd);
  // A blob is answered as an array of byte values: 00 ff 10 becomes 0, 255, 16.
  EXPECT_EQ((*odd)[0]["bytes"], Json::array({0, 255, 16}));
  // The invalid byte FF turns into U+FFFD, written EF BF BD in UTF-8. The literal is split because
  // the "b" would otherwise be read as one more hex digit of the last escape.
  EXPECT_EQ((*odd)[0]["text"], "a\xEF\xBF\xBD" "b");
}

TEST_F(SqlPlugin, BadStatementsAnswerAClearErrorAndChangeNothing) {
  ASSERT_TRUE(db.load());
  ASSERT_TRUE(db.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
  struct Case {
    std::string query;
    Json values;
    std::string error;
  };
  // Several cases would insert key 1 if they were run in part, so a row left by any of them would
  // make the final insert fail. The value 1 << 63 is 9223372036854775808, one more than a signed
  // 64-bit integer holds. A lone BEGIN is refused because the connection is shared, and other
  // callers' statements would fall into the open transaction.
  for (const Case& c : std::vector<Case>{
           {"SELEC 1", Json::array(), "syntax error"},
           {"INSERT INTO nope VALUES (1)", Json::array(), "no such table: nope"},
           {"INSERT INTO t (k, v) VALUES (1, NULL)", Json::array(), "NOT NULL constraint failed"},
           {"INSERT INTO t (k, v) VALUES (1, 'a'); DELETE FROM t", Json::array(), "one statement per call"},
           {"INSERT INTO t (k, v) VALUES ($1, $2)", Json::array({1}), "needs at least 2 values, 1 given"},
           {"INSERT INTO t (k, v) VALUES ($1, 'a')", Json::array({1, 2}), "value 2 is not used"},
           {"INSERT INTO t (k, v) VALUES (:k, 'a')", Json::array({1}), "unsupported parameter :k"},
           {"INSERT INTO t (k, v) VALUES ($1, $2)", Json::array({1, Json::array({1})}), "unsupported value of type array"},
           {"INSERT INTO t (k, v) VALUES ($1, $2)", Json::array({1, Json{{"a", 1}}}), "unsupported value of type object"},
           {"INSERT INTO t (k, v) VALUES ($1, 'a')", Json::array({Json(std::uint64_t{1} << 63)}), "does not fit"},
           {"INSERT INTO t (k, v) VALUES ($1, 'a')", Json{{"k", 1}}, "expected an array"},
           {"", Json::array(), "no statement"},
           {"BEGIN", Json::array(), "transaction cannot span calls"},
       }) {
    auto result = db.execute(c.query, c.values);
    // Only a part of the message is matched, so SQLite's or the plugin's surrounding words may
    // change.
    EXPECT_THAT(error_of(result), HasSubstr(c.error)) << c.query;
  }
  // Nothing above wrote a row, and the connection still works (no transaction was left open).
  ASSERT_TRUE(db.execute("INSERT INTO t (k, v) VALUES (1, 'ok')"));
  auto rows = db.select("SELECT k, v FROM t");
  ASSERT_TRUE(rows);
  // Exactly the one row written after the loop is left.
  EXPECT_EQ(*rows, Json::parse(R"([{"k":1,"v":"ok"}])"));
  // The name is valid but was not loaded; a query does not open a database by itself.
  EXPECT_THAT(error_of(Db{dbs, "sqlite:other.db"}.select("SELECT 1")), HasSubstr("database sqlite:other.db not loaded"));
}

TEST_F(SqlPlugin, WindowsShareOneConnectionUntilTheLastCloses) {
  ASSERT_TRUE(db.load("main"));
  // A second load of the same name by another user adds a holder; it does not replace the first
  // one.
  ASSERT_TRUE(db.load("child-production"));
  ASSERT_TRUE(db.execute("CREATE TABLE t (v INTEGER)"));
  // Writes from many callers at once all land: one connection, one worker, no "database is locked".
  std::vector<std::future<Result<Json>>> writes;
  // launch::async forces a separate thread for each call, so the writes really overlap; the
  // default policy could run them one after another. i is captured by value because the loop goes
  // on changing it.
  for (int i = 0; i < 200; ++i)
    writes.push_back(std::async(std::launch::async, [&, i] { return db.execute("INSERT INTO t VALUES ($1)", Json::array({i})); }));
  for (auto& w : writes) EXPECT_TRUE(w.get());
  auto journal = db.select("PRAGMA journal_mode");
  ASSERT_TRUE(journal);
  EXPECT_EQ((*journal)[0]["journal_mode"], "wal");

  EXPECT_TRUE(dbs.close(db.name, "main"));
  // The second close by the same user answers false and must not take away the other window's
  // hold.
  EXPECT_FALSE(dbs.close(db.name, "main"));
  // "main" has closed but "child-production" has not, so the database must still answer, with all
  // 200 rows in it.
  auto count = db.select("SELECT count(*) AS n FROM t");
  ASSERT_TRUE(count) << error_of(count);
  EXPECT_EQ((*count)[0]["n"], 200);
  EXPECT_TRUE(dbs.close(db.name, "child-production"));
  // The last holder has gone, so the name counts as not loaded until someone loads it again.
  EXPECT_THAT(error_of(db.select("SELECT 1")), HasSubstr("not loaded"));
  ASSERT_TRUE(db.load("main"));
  // The table is still there after the reload, since closing ends the connection and leaves the
  // file in place.
  EXPECT_TRUE(db.select("SELECT count(*) FROM t"));
}

TEST_F(SqlPlugin, ALockHeldByAnotherProcessAnswersAnErrorNotACrash) {
  ASSERT_TRUE(db.load());
  ASSERT_TRUE(db.execute("CREATE TABLE t (v INTEGER)"));
  sqlite3* other = nullptr;
  // A second connection opened straight through SQLite plays the other process. It keeps the write
  // lock from BEGIN EXCLUSIVE until the ROLLBACK below.
  ASSERT_EQ(sqlite3_open((folder / "uploads.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_THAT(error_of(db.execute("INSERT INTO t VALUES (1)")), HasSubstr("database is locked"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The same connection that answered the lock error must write again as soon as the lock is gone,
  // without a new load.
  EXPECT_TRUE(db.execute("INSERT INTO t VALUES (1)"));
}

TEST(SqlPluginOpen, AnUnusableFolderAnswersAnError) {
  TempFolder temp;
  // A plain file stands where the data folder should be, so the folder cannot be created and the
  // open has to fail.
  std::ofstream(temp.path() / "taken") << "not a folder";
  Databases dbs(temp.path() / "taken");
  Db db{dbs};
  EXPECT_THAT(error_of(db.load()), HasSubstr("unable to open database file uploads.db"));
  // A failed load must not leave the name registered as if it were open, so the statement after it
  // fails as well.
  EXPECT_FALSE(db.execute("SELECT 1"));
}

}  // namespace
