// The originals cache: fetching one original from the NAS into the account's cache folder, and
// clearing that folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>

#include "framework/asset_scope.h"
#include "framework/text.h"
#include "synology/exchange.h"
#include "synology/nas.h"
#include "synology/text.h"

namespace vamoli::synology {

namespace fs = std::filesystem;

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  void reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }
  // Closes now and reports the error of close(2), which may be the first sign of a failed write.
  int close() {
    int fd = m_fd;
    m_fd = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int m_fd = -1;
};

// Folders of the cache are the user's alone; a folder that exists already is left as it is.
Result<void> make_private_folders(const fs::path& folder) {
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return Error{system_text(errno)};
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return Error{system_text(errno)};
  if (!S_ISDIR(st.st_mode)) return Error{system_text(ENOTDIR)};
  return success();
}

bool cached(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && st.st_size > 0;
}

// Fetches of one original wait for each other: they would write the same temporary file, and the
// second one then finds the first one's result in the cache.
class FetchGate {
 public:
  class Pass {
   public:
    Pass(FetchGate& gate, std::string key) : m_gate(gate), m_key(std::move(key)) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass() {
      {
        std::lock_guard lock(m_gate.m_mutex);
        m_gate.m_busy.erase(m_key);
      }
      m_gate.m_done.notify_all();
    }

   private:
    FetchGate& m_gate;
    std::string m_key;
  };

  Pass enter(std::string key) {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return !m_busy.contains(key); });
    m_busy.insert(key);
    return Pass(*this, std::move(key));
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  std::set<std::string> m_busy;
};

FetchGate& fetch_gate() {
  static FetchGate gate;
  return gate;
}

// What the download saw: the answer's head, and where its body went.
struct Download {
  bool head_received = false;
  long status = 0;
  bool refused = false;     // a JSON answer: the DSM's refusal, kept in memory
  std::string refusal;
  UniqueFd file;
  int write_error = 0;
};

lib::Answer answer_path(const Environment& env, const fs::path& file) {
  if (env.scope != nullptr) (void)env.scope->allow_file(file);  // a refusal leaves the path usable
  return Json(path_text(file));
}

}  // namespace

lib::Answer fetch_original(const Environment& env, const Connection& nas, std::string_view account,
                           std::string_view sid, std::string_view path) {
  auto folder = syno_cache_path(env.cache_root, account_key(nas.host, account));
  if (auto made = make_private_folders(folder); !made)
    return Error{fill("Não foi possível preparar o cache local: {}", {made.error().message})};
  auto file = folder / original_file_name(nas.host, account, path);
  auto pass = fetch_gate().enter(file.native());
  if (cached(file)) return answer_path(env, file);

  auto client = syno_http_client(env, nas.allow_invalid_cert);
  if (!client) return Error{client.error().message};
  auto base = syno_base_url(nas.host, nas.port, nas.https);
  if (!base) return Error{base.error().message};

  // The original goes straight to the temporary file as it arrives; only a JSON refusal is read
  // into memory.
  auto partial = partial_path(file);
  Download download;
  auto request = build_request(*base, download_request(sid, path), env.request_timeout);
  request.on_headers = [&](long status, const http::Headers& headers) {
    download.head_received = true;
    download.status = status;
    if (status < 200 || status > 299) return false;
    std::string type;
    for (const auto& [name, value] : headers)
      if (name == "content-type") {
        type = header_text(value);
        break;
      }
    if (type.find("application/json") != std::string::npos) {
      download.refused = true;
      return true;
    }
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      download.write_error = errno;
      return false;
    }
    download.file.reset(fd);
    return true;
  };
  request.on_body = [&](std::string_view chunk) {
    if (download.refused) {
      download.refusal.append(chunk);
      return true;
    }
    while (!chunk.empty()) {
      auto n = ::write(download.file.get(), chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        download.write_error = n < 0 ? errno : EIO;
        return false;
      }
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };

  auto result = (*client)->perform(request);
  bool wrote = download.file.get() >= 0;
  auto fail = [&](std::string message) -> lib::Answer {
    download.file.close();
    if (wrote) ::unlink(partial.c_str());
    return Error{std::move(message)};
  };
  if (!download.head_received) {
    if (!result) return fail(fill("Falha ao baixar do Synology: {}", {result.error().detail}));
    download.status = result.response().status;  // an answer without a body
  }
  if (download.status < 200 || download.status > 299)
    return fail(fill("HTTP {} ao baixar do Synology", {std::to_string(download.status)}));
  if (download.write_error != 0)
    return fail(fill("Não foi possível gravar o arquivo baixado: {}", {system_text(download.write_error)}));
  if (!result) return fail(result.error().detail);
  if (download.refused) {
    auto decoded = decode_syno_response(download.refusal);
    return fail(decoded ? std::string("O Synology recusou o download.") : decoded.error().message);
  }
  if (!wrote) {
    // The head arrived without our callback having opened the file (an empty answer).
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(fill("Não foi possível gravar o arquivo baixado: {}", {system_text(errno)}));
    download.file.reset(fd);
    wrote = true;
  }
  (void)::fchmod(download.file.get(), 0600);  // a truncated older file keeps its old mode otherwise
  if (int error = download.file.close(); error != 0)
    return fail(fill("Não foi possível gravar o arquivo baixado: {}", {system_text(error)}));
  if (::rename(partial.c_str(), file.c_str()) != 0)
    return fail(fill("Não foi possível concluir o cache local: {}", {system_text(errno)}));
  return answer_path(env, file);
}

lib::Answer clear_cache(const Environment& env, std::string_view host, std::string_view account) {
  auto folder = syno_cache_path(env.cache_root, account_key(host, account));
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return Json(nullptr);  // nothing was ever cached
  std::error_code error;
  fs::remove_all(folder, error);
  if (error) return Error{fill("Não foi possível limpar o cache do Synology: {}", {error.message()})};
  return Json(nullptr);
}

}  // namespace vamoli::synology
