/*
 * Decides which local files the page may reach, by comparing resolved paths with three sets:
 * single files, folders and whole trees. The allow calls resolve a path and store it under an
 * exclusive lock; the queries resolve first and then look it up under a shared lock. For a path
 * that names nothing, covers works out where it would lie and puts that through the same lookup.
 */
#include "framework/asset_scope.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace vamoli::fw {

namespace {

Result<std::string> real_path(const std::filesystem::path& path) {
  // realpath follows every link and fails on a missing path; it allocates the text with malloc,
  // hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return Error{"path not found: " + path.string()};
  return std::string(resolved.get());
}

// Where an absolute path that names nothing would lie, or nothing when that cannot be told
// without following something that exists.
std::optional<std::string> placed(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  std::filesystem::path existing = path;
  std::vector<std::filesystem::path> missing;
  struct stat st {};
  // Climbs to the deepest existing entry, keeping the names passed. With only /a present,
  // /a/b/c.jpg collects c.jpg and b, and the loop below puts them back in reverse. lstat counts a
  // dangling link as existing, so real_path then fails on it.
  while (::lstat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT || existing == existing.root_path()) return std::nullopt;
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  auto real = real_path(existing);
  if (!real) return std::nullopt;
  std::filesystem::path out(*real);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (*it == ".." || *it == ".") return std::nullopt;
    if (!it->empty()) out /= *it;
  }
  return out.string();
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

// Expects a path that is already resolved.
bool AssetScope::covers_real(const std::string& real) const {
  std::filesystem::path p(real);
  std::shared_lock lock(m_mutex);
  if (m_files.contains(real) || m_dirs.contains(p.parent_path().string())) return true;
  // For /a/b/c.jpg this tries /a/b, /a and /. It stops at the root, whose parent is itself.
  for (auto dir = p.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (m_recursive_dirs.contains(dir.string())) return true;
    if (dir == dir.root_path()) break;
  }
  return false;
}

Result<std::filesystem::path> AssetScope::resolve_allowed(const std::filesystem::path& path) const {
  auto real = real_path(path);
  if (!real) return Error{"asset not found"};
  if (!covers_real(*real)) return Error{"asset not allowed"};
  return std::filesystem::path(*real);
}

bool AssetScope::covers(const std::filesystem::path& path) const {
  // The system calls would stop at the NUL and judge a shorter path than the one given.
  if (path.native().find('\0') != std::string::npos) return false;
  if (auto real = real_path(path)) return covers_real(*real);
  auto where = placed(path);
  return where && covers_real(*where);
}

bool AssetScope::is_allowed(const std::filesystem::path& path) const { return resolve_allowed(path).ok(); }

}  // namespace vamoli::fw
