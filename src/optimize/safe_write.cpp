#include "optimize/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "files/files.h"
#include "framework/text.h"

namespace vamoli::optimize {

namespace {

namespace fs = std::filesystem;

bool valid_utf8(std::string_view s) {
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    if (c >= 0x80) {
      if ((c >> 5) == 0x6) extra = 1;
      else if ((c >> 4) == 0xE) extra = 2;
      else if ((c >> 3) == 0x1E) extra = 3;
      else return false;
    }
    if (s.size() - i <= extra) return false;
    std::uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += extra + 1;
  }
  return true;
}

std::string stamp_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return std::to_string(ns < 0 ? 0 : ns);
}

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

class TempFile {
 public:
  explicit TempFile(fs::path path) : m_path(std::move(path)) {}
  ~TempFile() {
    close_fd();
    if (m_armed) ::unlink(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return m_fd; }
  const fs::path& path() const { return m_path; }
  bool create() {
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    m_armed = m_fd >= 0;
    return m_armed;
  }
  int close_fd() {
    int rc = m_fd >= 0 ? ::close(m_fd) : 0;
    m_fd = -1;
    return rc;
  }
  void keep() { m_armed = false; }  // renamed into place: nothing to clean up

 private:
  fs::path m_path;
  int m_fd = -1;
  bool m_armed = false;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// The rename is only durable once the folder's entry is on disk too; a failure here changes
// nothing the user would see, so it is not reported.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<void> write_output_atomic(const fs::path& path, std::span<const std::uint8_t> bytes, const WriteFault& fault) {
  auto injected = [&](WriteStep step) {
    if (!fault || !fault(step)) return false;
    errno = EIO;
    return true;
  };

  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  if (injected(WriteStep::MakeFolder)) ec = std::error_code(EIO, std::generic_category());
  else fs::create_directories(folder, ec);
  if (ec) return Error{fill("Não foi possível preparar a pasta de saída: {}", {ec.message()})};

  // A photo the user made read-only, a pipe or a device: the rename below would replace it all
  // the same. (A folder is left to the rename, which refuses it.)
  if (std::error_code kind_ec; !fs::is_directory(path, kind_ec))
    if (auto allowed = files::check_replaceable(path.string()); !allowed)
      return Error{fill("Não foi possível preparar a substituição segura: {}", {allowed.error().message})};

  std::string name = path.filename().string();
  if (name.empty() || !valid_utf8(name)) name = "imagem.jpg";
  TempFile temp(folder / ("." + name + "." + stamp_now() + ".part"));
  if (injected(WriteStep::CreateTemp) || !temp.create())
    return Error{fill("Não foi possível criar a saída temporária: {}", {error_text(errno)})};

  if (injected(WriteStep::WriteBytes) || !write_all(temp.fd(), bytes))
    return Error{fill("Não foi possível gravar a saída: {}", {error_text(errno)})};

  // A replaced photo keeps the permissions it had rather than the defaults of a new file.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    if (injected(WriteStep::KeepMode) || ::fchmod(temp.fd(), old.st_mode & 07777) != 0)
      return Error{fill("Não foi possível preparar a substituição segura: {}", {error_text(errno)})};
  }

  if (injected(WriteStep::SyncBytes) || ::fsync(temp.fd()) != 0 || temp.close_fd() != 0)
    return Error{fill("Não foi possível gravar a saída: {}", {error_text(errno)})};

  // rename() swaps the entry in one step: at every moment the path holds either the old file
  // or the complete new one.
  if (injected(WriteStep::Replace) || ::rename(temp.path().c_str(), path.c_str()) != 0)
    return Error{fill("Não foi possível concluir a gravação: {}", {error_text(errno)})};
  temp.keep();
  sync_folder(folder);
  return success();
}

}  // namespace vamoli::optimize
