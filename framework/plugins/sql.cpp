#include "framework/plugins/sql.h"

#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "framework/owners.h"
#include "framework/text.h"

namespace vamoli::fw::plugins {

namespace sql_detail {

namespace {

constexpr std::string_view kPrefix = "sqlite:";
// Another process (a second copy started for automation, a backup tool) may hold the file for a
// moment; a window's write waits this long before it fails.
constexpr int kBusyTimeoutMs = 5000;
// The most one select answers: past either, the call fails instead of the program and the page
// growing without bound. The page's own largest reads (every id of a queue of tens of thousands
// of photos) stay far below both.
constexpr std::size_t kMaxAnswerRows = 250'000;
constexpr std::size_t kMaxAnswerBytes = 32u << 20;

using Statement = std::unique_ptr<sqlite3_stmt, Freer<&sqlite3_finalize>>;

Error db_error(sqlite3* db, std::string_view what) {
  return Error{fill("error returned from database: {} (code {})",
                    {what.empty() ? std::string_view(sqlite3_errmsg(db)) : what,
                     std::to_string(sqlite3_extended_errcode(db))})};
}

// Text the database holds need not be UTF-8; the page gets it readable instead of a broken answer.
std::string valid_utf8(const unsigned char* text, int size) {
  const char* begin = reinterpret_cast<const char*>(text);
  if (g_utf8_validate(begin, size, nullptr)) return std::string(begin, static_cast<std::size_t>(size));
  gchar* fixed = g_utf8_make_valid(begin, size);
  std::string out(fixed);
  g_free(fixed);
  return out;
}

// The index in `values` that a parameter takes: "?" and "?N" by position, "$N" (the form the page
// writes) by its number. Named parameters (":x", "@x", "$x") have no place in an array of values.
std::optional<std::size_t> value_index(sqlite3_stmt* stmt, int param) {
  const char* name = sqlite3_bind_parameter_name(stmt, param);
  if (name == nullptr || name[0] == '?') return static_cast<std::size_t>(param - 1);
  if (name[0] != '$' || name[1] == '\0') return std::nullopt;
  std::size_t n = 0;
  for (const char* p = name + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || n > 1'000'000) return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(*p - '0');
  }
  if (n == 0) return std::nullopt;
  return n - 1;
}

Result<void> bind_value(sqlite3_stmt* stmt, int param, const Json& value) {
  int rc = SQLITE_OK;
  if (value.is_null()) {
    rc = sqlite3_bind_null(stmt, param);
  } else if (value.is_boolean()) {
    rc = sqlite3_bind_int64(stmt, param, value.get<bool>() ? 1 : 0);
  } else if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return Error{fill("value {} does not fit a 64-bit integer", {std::to_string(n)})};
    rc = sqlite3_bind_int64(stmt, param, static_cast<sqlite3_int64>(n));
  } else if (value.is_number_integer()) {
    rc = sqlite3_bind_int64(stmt, param, value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    rc = sqlite3_bind_double(stmt, param, value.get<double>());
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    rc = sqlite3_bind_text64(stmt, param, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    // Objects and arrays would need a representation chosen here; the caller serialises them
    // to text itself, so nothing is guessed.
    return Error{fill("unsupported value of type {} for parameter {}: bind null, a number, a boolean or a string",
                      {value.type_name(), std::to_string(param)})};
  }
  if (rc != SQLITE_OK) return Error{fill("cannot bind parameter {}: {}", {std::to_string(param), sqlite3_errstr(rc)})};
  return success();
}

Result<Statement> prepare(sqlite3* db, const std::string& query, const Json& values) {
  if (!values.is_array()) return Error{"invalid args `values`: expected an array"};
  // SQLite reads a text only up to a NUL: whatever follows one would be dropped unread.
  if (query.find('\0') != std::string::npos) return Error{"error returned from database: the query holds a NUL character"};
  if (query.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return Error{"error returned from database: the query is too long"};
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, query.c_str(), static_cast<int>(query.size()), &raw, &tail) != SQLITE_OK)
    return db_error(db, {});
  Statement stmt(raw);
  if (!stmt) return Error{"error returned from database: the query holds no statement"};
  // A second statement would otherwise be dropped without a word, after the first had run.
  for (const char* p = tail, *end = query.data() + query.size(); p != nullptr && p < end; ++p)
    if (*p != ';' && !g_ascii_isspace(*p)) return Error{"error returned from database: one statement per call"};
  int count = sqlite3_bind_parameter_count(stmt.get());
  std::vector<bool> used(values.size(), false);
  for (int param = 1; param <= count; ++param) {
    auto index = value_index(stmt.get(), param);
    if (!index) return Error{fill("unsupported parameter {}: use ?, ?N or $N", {sqlite3_bind_parameter_name(stmt.get(), param)})};
    if (*index >= values.size())
      return Error{fill("the query needs at least {} values, {} given", {std::to_string(*index + 1), std::to_string(values.size())})};
    if (auto ok = bind_value(stmt.get(), param, values[*index]); !ok) return Error{ok.error()};
    used[*index] = true;
  }
  for (std::size_t i = 0; i < used.size(); ++i)
    if (!used[i]) return Error{fill("value {} is not used by the query", {std::to_string(i + 1)})};
  return stmt;
}

Json column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return Json(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
      return Json(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
      return Json(valid_utf8(sqlite3_column_text(stmt, column), sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB: {
      // Bytes come back as a list of byte values; the page stores none of any size here.
      const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
      Json bytes = Json::array();
      for (int i = 0; i < sqlite3_column_bytes(stmt, column); ++i) bytes.push_back(data[i]);
      return bytes;
    }
    default:
      return Json(nullptr);
  }
}

// The files SQLite keeps beside a database while it is in use: "<db>-wal", "<db>-shm",
// "<db>-journal", and the super-journal "<db>-mj" followed by nine hex digits. Opened as a
// database of its own, one would be overwritten under the connection that owns it.
bool is_companion_file(std::string_view file) {
  auto ends_with = [file](std::string_view suffix) {
    return file.size() >= suffix.size() &&
           g_ascii_strncasecmp(file.data() + file.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
  };
  if (ends_with("-wal") || ends_with("-shm") || ends_with("-journal")) return true;
  if (file.size() < 12) return false;
  std::string_view tail = file.substr(file.size() - 12);
  if (g_ascii_strncasecmp(tail.data(), "-mj", 3) != 0) return false;
  for (char c : tail.substr(3))
    if (!g_ascii_isxdigit(c)) return false;
  return true;
}

// The page's statements reach no file but their own database. ATTACH would open or create a file
// anywhere the user may write, and VACUUM INTO writes its copy by attaching its target; both are
// refused, whatever text spells them. A plain VACUUM attaches a temporary database under the empty
// name and stays allowed. The folder of SQLite's temporary files stays its own as well.
int authorise(void*, int action, const char* first, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH: return first != nullptr && *first == '\0' ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_DETACH: return SQLITE_DENY;
    case SQLITE_PRAGMA:
      if (first != nullptr && (g_ascii_strcasecmp(first, "temp_store_directory") == 0 ||
                               g_ascii_strcasecmp(first, "data_store_directory") == 0))
        return SQLITE_DENY;
      return SQLITE_OK;
    default: return SQLITE_OK;
  }
}

// About what one column of a row adds to the answer's JSON text.
std::size_t answer_bytes(sqlite3_stmt* stmt, int column, const char* name) {
  std::size_t size = (name != nullptr ? std::strlen(name) : 0) + 4;
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_TEXT: return size + static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)) + 2;
    case SQLITE_BLOB: return size + 4 * static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)) + 2;
    case SQLITE_NULL: return size + 4;
    default: return size + 20;
  }
}

}  // namespace

// One open file: its handle and the thread that runs every statement on it, in arrival order.
class Connection {
 public:
  explicit Connection(std::filesystem::path path) : m_path(std::move(path)) {
    m_thread = std::thread([this] { work(); });
  }
  ~Connection() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  void post(std::function<void(sqlite3*, const Error*)> task) {
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
  }

 private:
  // Runs the queued tasks until the last owner lets go; tasks queued before that still run.
  void work() {
    sqlite3* raw = nullptr;
    std::optional<Error> open_error;
    int rc = sqlite3_open_v2(m_path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::unique_ptr<sqlite3, Freer<&sqlite3_close_v2>> db(raw);
    if (rc != SQLITE_OK) {
      open_error = Error{fill("unable to open database file {}: {}",
                              {m_path.filename().string(), raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)})};
    } else {
      sqlite3_extended_result_codes(raw, 1);
      sqlite3_busy_timeout(raw, kBusyTimeoutMs);
      sqlite3_set_authorizer(raw, &authorise, nullptr);
      // Failures here are not fatal: the page asks for its journal mode itself and treats a
      // refusal as harmless.
      sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      sqlite3_exec(raw, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    for (;;) {
      std::function<void(sqlite3*, const Error*)> task;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return;
        task = std::move(m_queue.front());
        m_queue.pop_front();
      }
      try {
        task(db.get(), open_error ? &*open_error : nullptr);
      } catch (...) {
        // A task answers its own call; nothing it throws may stop the others.
      }
    }
  }

  std::filesystem::path m_path;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void(sqlite3*, const Error*)>> m_queue;
  bool m_stopping = false;
  std::thread m_thread;
};

namespace {

// Runs one statement to its end. A statement that left a transaction open is rolled back: the
// connection is shared, so an open transaction would swallow other windows' writes and lose them
// all if its window went away before committing.
Result<Json> run(sqlite3* db, const std::string& query, const Json& values, bool want_rows) {
  auto stmt = prepare(db, query, values);
  if (!stmt) return Error{stmt.error()};
  Json rows = Json::array();
  std::size_t bytes = 0;
  bool too_large = false;
  int rc;
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
    if (!want_rows) continue;
    if (rows.size() == kMaxAnswerRows) {
      too_large = true;
      break;
    }
    Json row = Json::object();
    int columns = sqlite3_column_count(stmt->get());
    for (int c = 0; c < columns && !too_large; ++c) {
      const char* name = sqlite3_column_name(stmt->get(), c);
      // Measured before it is built: one large value alone may be over the limit.
      bytes += answer_bytes(stmt->get(), c, name);
      too_large = bytes > kMaxAnswerBytes;
      if (!too_large) row[name != nullptr ? name : ""] = column_value(stmt->get(), c);
    }
    if (too_large) break;
    rows.push_back(std::move(row));
  }
  std::optional<Error> failed;
  if (too_large) {
    rows = Json::array();
    failed = Error{fill("error returned from database: the answer is too large (more than {} rows or {} MiB); "
                        "narrow the query with WHERE or LIMIT",
                        {std::to_string(kMaxAnswerRows), std::to_string(kMaxAnswerBytes >> 20)})};
  } else if (rc != SQLITE_DONE) {
    failed = db_error(db, {});
  }
  stmt->reset();
  if (sqlite3_get_autocommit(db) == 0) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!failed) failed = Error{"error returned from database: a transaction cannot span calls on a shared connection"};
  }
  if (failed) return *failed;
  if (want_rows) return rows;
  return Json{{"rowsAffected", static_cast<std::int64_t>(sqlite3_changes64(db))},
              {"lastInsertId", static_cast<std::int64_t>(sqlite3_last_insert_rowid(db))}};
}

}  // namespace

Databases::Databases(std::filesystem::path folder) : m_folder(std::move(folder)) {}

Databases::~Databases() {
  std::map<std::string, Entry> open;
  {
    std::lock_guard lock(m_mutex);
    open.swap(m_open);
  }
}

Result<std::filesystem::path> Databases::path_of(const std::string& name) const {
  if (!name.starts_with(kPrefix))
    return Error{fill("invalid database name {}: expected sqlite:<file name>", {shown_text(name)})};
  std::string_view file = std::string_view(name).substr(kPrefix.size());
  bool plain = !file.empty() && file.size() <= 128 && file.front() != '.';
  for (char c : file)
    if (!g_ascii_isalnum(c) && c != '.' && c != '_' && c != '-') plain = false;
  if (!plain)
    return Error{fill("invalid database name {}: only a file name of letters, digits, '.', '_' and '-' is allowed",
                      {shown_text(name)})};
  if (is_companion_file(file))
    return Error{fill("invalid database name {}: the journal or shared-memory file of a database is not a database",
                      {name})};
  return m_folder / std::string(file);
}

void Databases::load(const std::string& name, const std::string& user, SqlAnswer answer) {
  auto path = path_of(name);
  if (!path) return answer(Error{path.error()});
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(m_mutex);
    auto& entry = m_open[path->string()];
    if (!entry.connection) {
      std::error_code ec;
      std::filesystem::create_directories(m_folder, ec);
      ::chmod(m_folder.c_str(), 0700);
      entry.connection = std::make_shared<Connection>(*path);
    }
    entry.users.insert(user);
    connection = entry.connection;
  }
  connection->post([name, answer = std::move(answer)](sqlite3*, const Error* open_error) {
    if (open_error != nullptr) answer(*open_error);
    else answer(Json(name));
  });
}

std::shared_ptr<Connection> Databases::find(const std::string& name) {
  auto path = path_of(name);
  if (!path) return nullptr;
  std::lock_guard lock(m_mutex);
  auto it = m_open.find(path->string());
  return it != m_open.end() ? it->second.connection : nullptr;
}

void Databases::post(const std::string& name, std::string query, Json values, bool want_rows, SqlAnswer answer) {
  auto connection = find(name);
  if (!connection) return answer(Error{fill("database {} not loaded", {shown_text(name)})});
  connection->post([query = std::move(query), values = std::move(values), want_rows, answer = std::move(answer)](
                       sqlite3* db, const Error* open_error) {
    if (open_error != nullptr) return answer(*open_error);
    answer(run(db, query, values, want_rows));
  });
}

void Databases::execute(const std::string& name, std::string query, Json values, SqlAnswer answer) {
  post(name, std::move(query), std::move(values), false, std::move(answer));
}

void Databases::select(const std::string& name, std::string query, Json values, SqlAnswer answer) {
  post(name, std::move(query), std::move(values), true, std::move(answer));
}

bool Databases::close(const std::string& name, const std::string& user) {
  auto path = path_of(name);
  if (!path) return false;
  std::shared_ptr<Connection> last;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(path->string());
    if (it == m_open.end() || it->second.users.erase(user) == 0) return false;
    if (it->second.users.empty()) {
      last = std::move(it->second.connection);
      m_open.erase(it);
    }
  }
  // The connection's queued statements finish before its thread is joined, off the lock. The
  // joining happens on the caller's thread; it is brief, as each statement is.
  return true;
}

}  // namespace sql_detail

namespace {

using sql_detail::Databases;

const Json& args_of(const InvokeRequest& request) {
  static const Json empty = Json::object();
  if (const Json* json = std::get_if<Json>(&request.payload)) return *json;
  return empty;
}

Result<std::string> string_arg(const InvokeRequest& request, std::string_view key) {
  const Json& args = args_of(request);
  auto it = args.find(key);
  if (it == args.end() || it->is_null())
    return Error{fill("invalid args `{}` for command `{}`: missing required key", {key, request.command})};
  if (!it->is_string())
    return Error{fill("invalid args `{}` for command `{}`: expected a string", {key, request.command})};
  return it->get<std::string>();
}

Json values_arg(const InvokeRequest& request) {
  const Json& args = args_of(request);
  auto it = args.find("values");
  return it == args.end() || it->is_null() ? Json::array() : *it;
}

// One set of databases per process, in the application's data folder (created on first use).
Databases* databases(AppHandle& app) {
  static std::unique_ptr<Databases> instance;
  static std::once_flag once;
  std::call_once(once, [&app] {
    if (auto folder = app.data_dir()) instance = std::make_unique<Databases>(*folder);
  });
  return instance.get();
}

sql_detail::SqlAnswer answer_to(const InvokeRequest& request) {
  return [responder = request.responder](Result<Json> result) {
    if (result) responder->resolve(std::move(*result));
    else responder->reject(std::move(result).error().message);
  };
}

using Body = void (*)(InvokeRequest&, Databases&);

PluginCommandFn command(Body body) {
  return [body](InvokeRequest& request, AppHandle& app) {
    Databases* dbs = databases(app);
    if (dbs == nullptr) return request.responder->reject("the application's data folder cannot be resolved");
    body(request, *dbs);
  };
}

std::string user_of(const InvokeRequest& request) { return request.window_label.value_or(""); }

}  // namespace

Plugin sql() {
  Plugin plugin{"sql", {}};
  plugin.commands["load"] = command([](InvokeRequest& r, Databases& dbs) {
    auto db = string_arg(r, "db");
    if (!db) return r.responder->reject(db.error().message);
    dbs.load(*db, user_of(r), answer_to(r));
  });
  plugin.commands["execute"] = command([](InvokeRequest& r, Databases& dbs) {
    auto db = string_arg(r, "db");
    auto query = db ? string_arg(r, "query") : Result<std::string>(Error{db.error()});
    if (!query) return r.responder->reject(query.error().message);
    dbs.execute(*db, std::move(*query), values_arg(r), answer_to(r));
  });
  plugin.commands["select"] = command([](InvokeRequest& r, Databases& dbs) {
    auto db = string_arg(r, "db");
    auto query = db ? string_arg(r, "query") : Result<std::string>(Error{db.error()});
    if (!query) return r.responder->reject(query.error().message);
    dbs.select(*db, std::move(*query), values_arg(r), answer_to(r));
  });
  plugin.commands["close"] = command([](InvokeRequest& r, Databases& dbs) {
    const Json& args = args_of(r);
    auto it = args.find("db");
    if (it != args.end() && !it->is_null() && !it->is_string())
      return r.responder->reject("invalid args `db` for command `close`: expected a string");
    r.responder->resolve(Json(it != args.end() && it->is_string() ? dbs.close(it->get<std::string>(), user_of(r)) : false));
  });
  return plugin;
}

}  // namespace vamoli::fw::plugins
