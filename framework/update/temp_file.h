#pragma once
// A file made under a unique name for the updater (the downloaded package, the new program beside
// the old one): it is removed again unless it is kept or renamed into place.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "framework/result.h"

namespace vamoli::fw::update {

class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // pattern: a path ending in "XXXXXX". The error is a reason for the log.
  Result<void> create(std::string pattern);
  int fd() const { return m_fd; }
  const std::string& path() const { return m_path; }
  bool write(const void* data, std::size_t size);

  // Closes the file and hands it over: it is no longer removed.
  std::filesystem::path keep();
  // Gives the file mode, flushes it to disk and renames it over target; on success the rename
  // itself is flushed with target's folder. On failure the file is removed and target untouched.
  Result<void> rename_over(const std::filesystem::path& target, mode_t mode);

 private:
  int m_fd = -1;
  std::string m_path;
};

}  // namespace vamoli::fw::update
