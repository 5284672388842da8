#pragma once
// A byte range of a local file that a request body takes straight from disk, so a large photo is
// never held in memory nor copied through the page. Opened and checked when the page names it;
// read by the exchange's worker. The descriptor closes when the slice is destroyed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/result.h"

namespace vamoli::fw {

class AssetScope;

inline constexpr std::string_view kPathNotAllowedText = "path not allowed";
inline constexpr std::string_view kFileUnreadableText = "the file cannot be read";
inline constexpr std::string_view kFileTooShortText = "the file is shorter than the part to send";
inline constexpr std::string_view kFileChangedText = "the file changed while it was being sent";

class FileSlice {
 public:
  // The bytes [offset, offset + length) of path. The path must be absolute and lie on the scope
  // (the same rule as the asset scheme: a page sends only files it could already read; a path off
  // it is refused alike whether it exists or not), open for reading as a regular file, and be at
  // least offset + length bytes long now.
  static Result<std::shared_ptr<FileSlice>> open(const AssetScope& scope, std::string_view path, std::uint64_t offset,
                                                 std::uint64_t length);
  ~FileSlice();
  FileSlice(const FileSlice&) = delete;
  FileSlice& operator=(const FileSlice&) = delete;

  std::uint64_t remaining() const { return m_remaining; }
  // The next bytes into buffer (at most capacity, at least 1 while any remain). Fails with
  // kFileChangedText when the file ends early or cannot be read: sending fewer bytes than were
  // announced would hand the server a body that looks complete. One reader at a time.
  Result<std::size_t> read(char* buffer, std::size_t capacity);

 private:
  FileSlice(int fd, std::uint64_t offset, std::uint64_t length) : m_fd(fd), m_offset(offset), m_remaining(length) {}

  const int m_fd;
  std::uint64_t m_offset;
  std::uint64_t m_remaining;
};

}  // namespace vamoli::fw
