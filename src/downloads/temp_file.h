#pragma once
// A file written beside its destination and renamed over it once complete, so that a failed
// download never destroys what the destination held before. Not thread-safe.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace vamoli::downloads {

class TempFile {
 public:
  // Creates a new hidden file in the destination's folder. The error is the system's text; a
  // destination the user may not write is refused (EACCES).
  static Result<TempFile> create_beside(const std::filesystem::path& destination);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();  // removes the file unless it was committed

  const std::filesystem::path& path() const { return m_path; }
  std::uint64_t size() const { return m_size; }

  Result<void> write(std::string_view bytes);
  Result<void> truncate();  // back to empty, for a new attempt
  // Syncs the data, renames the file over the destination (whose permissions it takes) and syncs
  // the folder.
  Result<void> commit();

 private:
  TempFile(int fd, std::filesystem::path path, std::filesystem::path destination);
  void discard() noexcept;

  int m_fd = -1;
  std::filesystem::path m_path;
  std::filesystem::path m_destination;
  std::uint64_t m_size = 0;
  bool m_committed = false;
};

// The system's text for the last error (errno).
std::string system_error_text(int error);

}  // namespace vamoli::downloads
