#pragma once
// The scope of local files that the page may read through the asset scheme. Entries are kept as
// resolved real paths and requests are resolved before they are compared, so neither ".." nor a
// symbolic link can leave an allowed entry. A folder allowed non-recursively covers only the
// files directly inside it. Thread-safe.

#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "framework/result.h"

namespace vamoli::fw {

enum class Recursive { No, Yes };

class AssetScope {
 public:
  Result<void> allow_file(const std::filesystem::path& path);
  Result<void> allow_directory(const std::filesystem::path& path, Recursive recursive);
  // Resolves path (it must exist) and tells whether the result lies on the scope.
  bool is_allowed(const std::filesystem::path& path) const;
  // The resolved path when it is allowed.
  Result<std::filesystem::path> resolve_allowed(const std::filesystem::path& path) const;
  // Whether path lies on the scope, told alike for a file and for nothing: a path that names
  // nothing is placed by its deepest existing folder, resolved, and the names missing below it
  // (off the scope when that needs a "..", a dangling link or a folder that cannot be searched).
  // For answers that must not tell a file off the scope from a missing one.
  bool covers(const std::filesystem::path& path) const;

 private:
  bool covers_real(const std::string& real) const;

  mutable std::shared_mutex m_mutex;
  std::set<std::string> m_files;
  std::set<std::string> m_dirs;
  std::set<std::string> m_recursive_dirs;
};

}  // namespace vamoli::fw
