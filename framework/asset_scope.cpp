#include "framework/asset_scope.h"

#include <cstdlib>
#include <memory>

namespace vamoli::fw {

namespace {

Result<std::string> real_path(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return Error{"path not found: " + path.string()};
  return std::string(resolved.get());
}

}  // namespace

Result<void> AssetScope::allow_file(const std::filesystem::path& path) {
  auto real = real_path(path);
  if (!real) return Error{real.error().message};
  std::unique_lock lock(m_mutex);
  m_files.insert(std::move(*real));
  return success();
}

Result<void> AssetScope::allow_directory(const std::filesystem::path& path, Recursive recursive) {
  auto real = real_path(path);
  if (!real) return Error{real.error().message};
  std::unique_lock lock(m_mutex);
  (recursive == Recursive::Yes ? m_recursive_dirs : m_dirs).insert(std::move(*real));
  return success();
}

Result<std::filesystem::path> AssetScope::resolve_allowed(const std::filesystem::path& path) const {
  auto real = real_path(path);
  if (!real) return Error{"asset not found"};
  std::filesystem::path p(*real);
  std::shared_lock lock(m_mutex);
  if (m_files.contains(*real) || m_dirs.contains(p.parent_path().string())) return p;
  for (auto dir = p.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (m_recursive_dirs.contains(dir.string())) return p;
    if (dir == dir.root_path()) break;
  }
  return Error{"asset not allowed"};
}

bool AssetScope::is_allowed(const std::filesystem::path& path) const { return resolve_allowed(path).ok(); }

}  // namespace vamoli::fw
