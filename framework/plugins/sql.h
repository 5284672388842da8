#pragma once
// The sql plugin: the page's SQLite databases.
//
// A database is named "sqlite:<file name>" and lives in the application's data folder; the name
// is a bare file name, never one of the files SQLite keeps beside a database, and no statement
// may attach another file (an authoriser refuses ATTACH and VACUUM INTO), so no page can reach a
// file outside that folder. Every window that loads one file shares one connection, and every
// statement on it runs on that connection's own worker thread, one at a time: windows never meet
// "database is locked" between themselves, and a busy time-out covers other processes. Values
// are always bound, never spliced into the SQL. A select answers at most a bounded number of rows
// and bytes.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "framework/app.h"
#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::fw::plugins {

Plugin sql();

namespace sql_detail {

class Connection;

// The answer of one statement: execute gives {rowsAffected, lastInsertId}, select the rows as
// objects keyed by column name.
using SqlAnswer = std::function<void(Result<Json>)>;

// The databases of one data folder. Thread-safe; answers arrive on the connection's worker.
class Databases {
 public:
  explicit Databases(std::filesystem::path folder);
  ~Databases();
  Databases(const Databases&) = delete;
  Databases& operator=(const Databases&) = delete;

  // Opens (or joins) the connection of `name` for `user` (a window label). Answers the name once
  // the file is open, or why it cannot be.
  void load(const std::string& name, const std::string& user, SqlAnswer answer);
  void execute(const std::string& name, std::string query, Json values, SqlAnswer answer);
  void select(const std::string& name, std::string query, Json values, SqlAnswer answer);
  // Leaves the connection; the last user to leave closes it. Answers whether `user` had it.
  bool close(const std::string& name, const std::string& user);

  // The file a name stands for, or the reason it is refused.
  Result<std::filesystem::path> path_of(const std::string& name) const;

 private:
  std::shared_ptr<Connection> find(const std::string& name);
  void post(const std::string& name, std::string query, Json values, bool want_rows, SqlAnswer answer);

  std::filesystem::path m_folder;
  std::mutex m_mutex;
  struct Entry {
    std::shared_ptr<Connection> connection;
    std::set<std::string> users;
  };
  std::map<std::string, Entry> m_open;  // by file path
};

}  // namespace sql_detail

}  // namespace vamoli::fw::plugins
