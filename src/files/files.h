#pragma once
// Reading and replacing the files that the page names, safely against what a path may hold: a
// named pipe (whose open blocks until a writer comes), a device that never ends (/dev/zero), a
// file that reports another size than it holds, or a file the user made read-only. Every command
// that reads or replaces a user's file goes through here. Any thread; no shared state.

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace vamoli::files {

// The cause put in a command's read-failure message for a path that names a pipe, a device or a
// socket; a folder gives the system's own text.
inline constexpr std::string_view kNotRegular = "não é um arquivo comum";

// The system's text for an errno value.
std::string system_text(int code);

// Owns a file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return m_fd; }
  int release() noexcept;

 private:
  int m_fd = -1;
};

// The metadata of a regular file, links followed; anything else (missing, a folder, a pipe, a
// device) is an error whose message is the cause text. Nothing is opened.
Result<struct stat> stat_regular(const std::string& path);

// Opens a regular file for reading, links followed. The open never blocks: a pipe or a device is
// refused before a byte is read from it. The error's message is the cause text.
Result<Fd> open_regular(const std::string& path);

struct Contents {
  std::string bytes;
  bool too_large = false;  // the file holds more than the cap; bytes is then empty
};

// The whole content of a regular file, never reading more than max_bytes + 1 bytes whatever size
// the file reports. The error's message is the cause text.
Result<Contents> read_regular(const std::string& path,
                              std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// Whether a file that a write would replace is protected against it: the caller may not write it,
// or it grants no write permission to anyone (which the superuser, who may write anything, still
// takes as the user's wish). A missing file is not protected.
bool is_write_protected(const std::string& path);

// Refuses to replace a target that is not a regular file (a rename would put a plain file in
// place of a pipe, a device or a folder) with the cause text, and a protected one
// (is_write_protected) with the system's text for EACCES. A missing target may be written.
Result<void> check_replaceable(const std::string& path);

// Gives a new file (by descriptor) the permissions of the file it will replace, if that exists.
void keep_mode_of(const std::string& replaced, int fd);

}  // namespace vamoli::files
