#include "files/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vamoli::files {

namespace {

// JSON strings may carry U+0000, which would cut a C path short and name another file.
bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

Error not_regular(const struct stat& st) {
  return Error{S_ISDIR(st.st_mode) ? system_text(EISDIR) : std::string(kNotRegular)};
}

}  // namespace

std::string system_text(int code) { return std::strerror(code); }

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (m_fd >= 0) ::close(m_fd);
}

int Fd::release() noexcept { return std::exchange(m_fd, -1); }

Result<struct stat> stat_regular(const std::string& path) {
  struct stat st {};
  if (has_nul(path)) return Error{system_text(ENOENT)};
  if (::stat(path.c_str(), &st) != 0) return Error{system_text(errno)};
  if (!S_ISREG(st.st_mode)) return not_regular(st);
  return st;
}

Result<Fd> open_regular(const std::string& path) {
  if (has_nul(path)) return Error{system_text(ENOENT)};
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer. O_NOCTTY: a
  // terminal named here must not become ours.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Error{system_text(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{system_text(errno)};
  if (!S_ISREG(st.st_mode)) return not_regular(st);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Error{system_text(errno)};
  return fd;
}

Result<Contents> read_regular(const std::string& path, std::uint64_t max_bytes) {
  auto fd = open_regular(path);
  if (!fd) return fd.error();
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return Error{system_text(errno)};
  Contents out;
  // The reported size only sizes the buffer: files of /proc report 0, and a file may grow while
  // it is read, so the cap is applied to the bytes that actually come.
  const auto reported = static_cast<std::uint64_t>(st.st_size);
  if (reported > max_bytes) {
    out.too_large = true;
    return out;
  }
  out.bytes.reserve(static_cast<std::size_t>(reported));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{system_text(errno)};
    if (n == 0) return out;
    if (static_cast<std::uint64_t>(n) > max_bytes - out.bytes.size()) {
      out.bytes = {};
      out.too_large = true;
      return out;
    }
    out.bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

bool is_write_protected(const std::string& path) {
  struct stat st {};
  if (has_nul(path) || ::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

Result<void> check_replaceable(const std::string& path) {
  struct stat st {};
  // A rename would put a plain file in place of a pipe or a device (even /dev/null).
  if (!has_nul(path) && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return not_regular(st);
  if (is_write_protected(path)) return Error{system_text(EACCES)};
  return success();
}

void keep_mode_of(const std::string& replaced, int fd) {
  struct stat st {};
  if (!has_nul(replaced) && ::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
}

}  // namespace vamoli::files
