/*
 * Turns a parsed URL into a local file: the host and path are hashed into a name, and a file
 * already present under that name is returned without a request. Otherwise the body streams
 * through header and body callbacks into a numbered temporary file in the same folder, which is
 * synced, closed and then renamed into place. The callbacks share the caller's local state, and
 * they stop a transfer by returning false, with the reason left in stop where they have one.
 * Between transfers only the temporary-file counter is shared, so simultaneous downloads of one
 * URL write separate files and meet at the rename.
 */
#include "images/preview_cache.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "downloads/client.h"
#include "downloads/fetch.h"
#include "framework/text.h"

namespace vamoli::images {

namespace {

// Numbers the temporary files of this process; taken once per download that reaches the transfer.
std::atomic<std::uint64_t> next_part_number{0};

std::string errno_text(int error) { return std::strerror(error); }

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::uint64_t> existing_size(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;  // follows links
  return static_cast<std::uint64_t>(st.st_size);
}

// Moves the finished temporary file into place unless another call got there first; never
// replaces an existing cache file. Answers whether the cache file exists afterwards.
Result<void> publish(const std::filesystem::path& temp, const std::filesystem::path& target) {
  if (existing_size(target)) {
    ::unlink(temp.c_str());
    return success();
  }
  // RENAME_NOREPLACE makes the existence test and the move one step, which the check above cannot
  // do. A filesystem without the flag answers EINVAL and a kernel without the call ENOSYS; plain
  // rename takes over for those two.
  int rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) rc = ::rename(temp.c_str(), target.c_str());
  if (rc == 0) return success();
  // Saved first, because unlink may overwrite errno.
  int error = errno;
  ::unlink(temp.c_str());
  // Losing the race to another call (EEXIST) counts as success, since the cache file is there.
  if (existing_size(target)) return success();
  return Error{errno_text(error)};
}

// The temporary file of one transfer; removed unless it was handed over.
class PartFile {
 public:
  ~PartFile() {
    if (m_fd >= 0) ::close(m_fd);
    // m_path is set only once open has succeeded, so a name that turned out to belong to someone
    // else is not deleted here.
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  Result<void> create(const std::filesystem::path& folder, const std::string& file_name) {
    for (;;) {
      auto path = folder / (file_name + "." + std::to_string(next_part_number++) + ".part");
      // O_EXCL: another instance of the program may have used the same number for the same key.
      m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0666);
      if (m_fd >= 0) {
        m_path = std::move(path);
        return success();
      }
      // A taken name moves on to the next number; other errors, such as a missing folder or a full
      // disk, would not go away by counting.
      if (errno != EEXIST) return Error{errno_text(errno)};
    }
  }
  bool open() const { return m_fd >= 0; }
  Result<void> write(std::string_view bytes) {
    // write may accept fewer bytes than offered, so the rest is offered again; a signal before any
    // byte was written just repeats the call.
    while (!bytes.empty()) {
      ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error{errno_text(errno)};
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return success();
  }
  Result<void> sync_and_close() {
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file that later calls would take as cached.
    if (::fsync(m_fd) != 0) return Error{errno_text(errno)};
    // The descriptor is cleared before close reports, so the destructor does not close the same
    // number a second time.
    int rc = ::close(std::exchange(m_fd, -1));
    if (rc != 0) return Error{errno_text(errno)};
    return success();
  }
  // The caller takes the file over; it is no longer removed here.
  std::filesystem::path release() { return std::exchange(m_path, {}); }

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
};

}  // namespace

// Unsigned arithmetic wraps at 64 bits. For "a" the result is 5381 * 33 + 97 = 177670, which
// becomes 2b606 in the file name. A change here gives every URL a new name, so files cached
// earlier are no longer found.
std::uint64_t djb2_64(std::string_view bytes) {
  std::uint64_t hash = 5381;
  for (unsigned char c : bytes) hash = hash * 33 + c;
  return hash;
}

std::string preview_cache_key(const downloads::ParsedUrl& url) {
  return (url.host.empty() ? std::string("remote") : url.host) + url.path;
}

// Looks at the last path segment only, so "/v1.2/photo" gives "jpg" and "/a/b.tar.gz" gives "gz".
// Letter case is kept. The length and character limits keep odd URL text out of the file name.
std::string preview_extension(std::string_view path) {
  auto segment = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  auto dot = segment.rfind('.');
  if (dot == std::string_view::npos) return "jpg";
  auto ext = segment.substr(dot + 1);
  if (ext.size() > 8) return "jpg";
  for (unsigned char c : ext)
    if (!is_ascii_alnum(c)) return "jpg";
  return std::string(ext);
}

std::string preview_file_name(const downloads::ParsedUrl& url) {
  // Sixteen hex digits for 64 bits plus the terminating zero; shorter values are not padded.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(djb2_64(preview_cache_key(url))));
  return std::string(hex) + "." + preview_extension(url.path);
}

// m_last_time is initialised by calling m_clock, so the class must declare m_clock before it.
ProgressThrottle::ProgressThrottle(std::uint64_t announced, Clock clock)
    : m_announced(announced), m_clock(std::move(clock)), m_last_time(m_clock()) {}

std::optional<Json> ProgressThrottle::on_received(std::uint64_t received) {
  auto now = m_clock();
  double seconds = std::chrono::duration<double>(now - m_last_time).count();
  bool reached = m_announced != 0 && received >= m_announced;
  // A skipped call leaves the time and count untouched, so the next speed covers the whole gap:
  // 50000 bytes over 0.25 s reports 200000 per second. Reaching the announced size reports at
  // once, whatever the interval.
  if (seconds < 0.1 && !reached) return std::nullopt;
  Json record = Json::object();
  record["downloaded"] = received;
  record["total"] = m_announced;
  record["speed"] = seconds > 0 ? static_cast<double>(received - m_last_count) / seconds : 0.0;
  m_last_time = now;
  m_last_count = received;
  return record;
}

Json ProgressThrottle::last_record(std::uint64_t received) const {
  Json record = Json::object();
  record["downloaded"] = received;
  // With no announced length, the bytes received stand in as the total, so the last record shows a
  // completed transfer.
  record["total"] = m_announced != 0 ? m_announced : received;
  record["speed"] = 0.0;
  return record;
}

Result<PreviewDownload> fetch_into_preview_cache(http::Client& client, const downloads::ParsedUrl& url,
                                                 const std::filesystem::path& folder,
                                                 const std::function<void(Json)>& progress,
                                                 const PreviewOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{"Falha ao criar o cache: " + ec.message()};
  const auto name = preview_file_name(url);
  const auto target = folder / name;
  if (auto size = existing_size(target)) return PreviewDownload{target, *size};

  const auto& hosts = options.hosts != nullptr ? *options.hosts : downloads::configured_download_hosts();
  auto clock = options.clock ? options.clock : [] { return std::chrono::steady_clock::now(); };
  auto send = [&](Json record) {
    if (progress) progress(std::move(record));
  };

  PartFile part;
  std::optional<std::string> stop;
  std::optional<ProgressThrottle> throttle;
  long status = 0;
  bool head_seen = false;
  std::uint64_t announced = 0;
  std::uint64_t received = 0;

  downloads::DownloadExchange exchange;
  exchange.on_headers = [&](long code, const http::Headers& headers) {
    head_seen = true;
    status = code;
    if (code < 200 || code > 299) return false;
    announced = downloads::declared_length(headers).value_or(0);
    // A missing length counts as 0 and passes here; the running count in on_body enforces the same
    // limit while the data arrives.
    if (announced > options.max_bytes) {
      stop = "Imagem grande demais para o preview.";
      return false;
    }
    // The temporary file is created only after the status and size are accepted, so a refused
    // response leaves nothing on disk.
    if (auto created = part.create(folder, name); !created) {
      stop = "Falha ao criar o arquivo temporário: " + created.error().message;
      return false;
    }
    throttle.emplace(announced, clock);
    return true;
  };
  exchange.on_body = [&](std::string_view chunk) {
    received += chunk.size();
    if (received > options.max_bytes) {
      stop = "Imagem grande demais para o preview.";
      return false;
    }
    if (auto written = part.write(chunk); !written) {
      stop = "Falha ao gravar o download: " + written.error().message;
      return false;
    }
    // throttle is filled just before on_headers returns true, so body data must not arrive before
    // that.
    if (auto record = throttle->on_received(received)) send(std::move(*record));
    return true;
  };

  auto result = downloads::send_download_request(client, url, hosts, exchange);
  // The order matters: a callback that returned false has the precise reason in stop, and a
  // refused status is reported as its HTTP code, before the transfer's own error is considered.
  if (stop) return Error{std::move(*stop)};
  if (!head_seen) return Error{"Falha ao conectar: " + (result ? std::string() : result.error().detail)};
  if (status < 200 || status > 299) return Error{fill("HTTP {}", {std::to_string(status)})};
  if (!result) return Error{"Falha no download: " + result.error().detail};

  // Sent before the sync and the rename, either of which can still fail, so this record does not
  // mean that the cache file exists.
  send(throttle->last_record(received));
  if (auto synced = part.sync_and_close(); !synced)
    return Error{"Falha ao finalizar o download: " + synced.error().message};
  // From here publish is responsible for the temporary file and removes it when it is not moved
  // into place.
  auto temp = part.release();
  if (auto published = publish(temp, target); !published)
    return Error{"Falha ao concluir o download: " + published.error().message};
  return PreviewDownload{target, received};
}

}  // namespace vamoli::images
