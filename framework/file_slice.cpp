#include "framework/file_slice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "framework/asset_scope.h"

namespace vamoli::fw {

Result<std::shared_ptr<FileSlice>> FileSlice::open(const AssetScope& scope, std::string_view path, std::uint64_t offset,
                                                   std::uint64_t length) {
  // A NUL would end the path early, naming another file than the page gave.
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return Error{std::string(kPathNotAllowedText)};
  const std::string text(path);
  // The scope comes first: a path off it answers alike whether anything is there or not.
  auto allowed = scope.resolve_allowed(text);
  if (!allowed) return Error{std::string(scope.covers(text) ? kFileUnreadableText : kPathNotAllowedText)};
  // The resolved path has no links left; O_NOFOLLOW keeps a link put in its place since from being
  // followed. O_NONBLOCK keeps a FIFO from blocking the open; it does nothing to a regular file.
  const int fd = ::open(allowed->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Error{std::string(kFileUnreadableText)};
  std::shared_ptr<FileSlice> slice(new FileSlice(fd, offset, length));
  struct stat st {};
  // The size that counts is the one of the file as opened, not of whatever the path named before.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Error{std::string(kFileUnreadableText)};
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (length > size || offset > size - length) return Error{std::string(kFileTooShortText)};
  return slice;
}

FileSlice::~FileSlice() { ::close(m_fd); }

Result<std::size_t> FileSlice::read(char* buffer, std::size_t capacity) {
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_remaining));
  if (want == 0) return std::size_t{0};
  for (;;) {
    const ssize_t n = ::pread(m_fd, buffer, want, static_cast<off_t>(m_offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error{std::string(kFileChangedText)};
    m_offset += static_cast<std::uint64_t>(n);
    m_remaining -= static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

}  // namespace vamoli::fw
