/*
 * Creates a uniquely named file, fills it, and then removes it, hands it over or renames it into
 * place. An m_fd of -1 and an empty m_path mean that nothing is left to close or remove; the
 * destructor goes by these.
 */
#include "framework/update/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vamoli::fw::update {

namespace {

Error system_error(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

}  // namespace

TempFile::~TempFile() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_path.empty()) ::unlink(m_path.c_str());
}

Result<void> TempFile::create(std::string pattern) {
  m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (m_fd < 0) return system_error("cannot create " + pattern);
  m_path = std::move(pattern);
  return success();
}

bool TempFile::write(const void* data, std::size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(m_fd, p, size);
    // An interrupted write is repeated, and a partial one continues where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::filesystem::path TempFile::keep() {
  if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
  return std::exchange(m_path, {});
}

Result<void> TempFile::rename_over(const std::filesystem::path& target, mode_t mode) {
  if (::fchmod(m_fd, mode) != 0) return system_error("cannot set the permissions of " + m_path);
  // The data must reach the disk before the rename, or a crash could leave target incomplete.
  if (::fsync(m_fd) != 0) return system_error("cannot flush " + m_path);
  // m_fd is reset even when close fails, so the destructor does not close it again.
  if (::close(std::exchange(m_fd, -1)) != 0) return system_error("cannot close " + m_path);
  if (::rename(m_path.c_str(), target.c_str()) != 0) return system_error("cannot rename " + m_path + " into place");
  m_path.clear();
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return success();
}

}  // namespace vamoli::fw::update
