#include "downloads/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "files/files.h"

namespace vamoli::downloads {

namespace {

std::atomic<std::uint64_t> next_number{0};

// The folder part of a destination as the user gave it ("." when it has none).
std::filesystem::path folder_of(const std::filesystem::path& destination) {
  auto parent = destination.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Keeps the temporary name within the file system's name limit, cutting on a UTF-8 boundary.
std::string short_stem(std::string name) {
  constexpr std::size_t kMax = 180;
  if (name.size() <= kMax) return name;
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

}  // namespace

std::string system_error_text(int error) { return std::strerror(error); }

Result<TempFile> TempFile::create_beside(const std::filesystem::path& destination) {
  // Truncating the destination in place would fail on a file the user made read-only; the
  // rename over it must not get round that.
  if (auto allowed = files::check_replaceable(destination.string()); !allowed) return allowed.error();
  auto folder = folder_of(destination);
  auto stem = short_stem(destination.filename().string());
  for (int tries = 0; tries < 100; ++tries) {
    auto name = "." + stem + "." + std::to_string(::getpid()) + "-" + std::to_string(next_number++) + ".part";
    auto path = folder / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return TempFile(fd, std::move(path), destination);
    if (errno != EEXIST) return Error{system_error_text(errno)};
  }
  return Error{system_error_text(EEXIST)};
}

TempFile::TempFile(int fd, std::filesystem::path path, std::filesystem::path destination)
    : m_fd(fd), m_path(std::move(path)), m_destination(std::move(destination)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_path(std::move(other.m_path)),
      m_destination(std::move(other.m_destination)),
      m_size(other.m_size),
      m_committed(std::exchange(other.m_committed, true)) {}

TempFile::~TempFile() { discard(); }

void TempFile::discard() noexcept {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_committed && !m_path.empty()) ::unlink(m_path.c_str());
  m_committed = true;
}

Result<void> TempFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{system_error_text(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    m_size += static_cast<std::uint64_t>(n);
  }
  return success();
}

Result<void> TempFile::truncate() {
  if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) return Error{system_error_text(errno)};
  m_size = 0;
  return success();
}

Result<void> TempFile::commit() {
  // A replaced file keeps its permissions rather than taking those of a new file.
  files::keep_mode_of(m_destination.string(), m_fd);
  if (::fsync(m_fd) != 0) return Error{system_error_text(errno)};
  if (::close(std::exchange(m_fd, -1)) != 0) return Error{system_error_text(errno)};
  if (::rename(m_path.c_str(), m_destination.c_str()) != 0) return Error{system_error_text(errno)};
  m_committed = true;
  // The rename itself is durable only once the folder is synced; a failure here loses nothing.
  int dir = ::open(folder_of(m_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return success();
}

}  // namespace vamoli::downloads
