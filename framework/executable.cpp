/*
 * Looks up the program's path once and keeps it, or keeps an empty path if that failed.
 */
#include "framework/executable.h"

namespace vamoli::fw {

const std::filesystem::path& executable_path() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto resolved = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : resolved;
  }();
  return path;
}

}  // namespace vamoli::fw
