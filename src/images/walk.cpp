/*
 * Finds image files on disk and hands out their paths. Two functions look at single files or one
 * folder; the other two walk folder trees, one collecting by extension and one by file name
 * without extension. Both walks open folders through open_unvisited, which keeps links from
 * leading them round in circles, and both append to a vector shared across the starting folders,
 * so a limit covers the whole call. Paths stay raw bytes while they are needed to open files and
 * become valid UTF-8 only when they are stored as results.
 */
#include "images/walk.h"

#include "framework/owners.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

#include "framework/asset_scope.h"
#include "framework/text.h"

namespace vamoli::images {

namespace {

using DirHandle = std::unique_ptr<DIR, Freer<&closedir>>;

// JSON strings may carry U+0000, which would cut a C path short and name another file.
bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Adds a slash only where none ends the folder, so "/" and "a" give "/a" and not "//a".
std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// Matches exactly "." and ".."; names such as ".a" or "..." are not caught.
bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The real folders (device and inode) a walk has already read. Links may reach one folder by
// many paths: twelve levels each holding four links to the next make 4^12 paths to the last
// one. Each real folder is read once, at the first path that reaches it; a link back to a
// folder already read (an ancestor) therefore adds nothing either.
class Visited {
 public:
  // False when the folder was read before; records it otherwise.
  bool first_visit(const struct stat& st) { return m_ids.emplace(st.st_dev, st.st_ino).second; }

 private:
  // The standard library has no hash for pairs. Inode numbers are unique only within one device,
  // so both parts are needed to identify a folder.
  struct Hash {
    std::size_t operator()(const std::pair<dev_t, ino_t>& id) const noexcept {
      return std::hash<ino_t>()(id.second) * 31 + std::hash<dev_t>()(id.first);
    }
  };
  std::unordered_set<std::pair<dev_t, ino_t>, Hash> m_ids;
};

// Opens a folder for a walk unless it was read already.
DirHandle open_unvisited(const std::string& folder, Visited& visited) {
  // opendir follows links, so a linked folder is walked like a real one.
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) return dir;
  struct stat st{};
  // The identity is taken from the open handle, so it belongs to the very folder about to be read
  // even if the path changes meanwhile. It is recorded before any entry is read, which is what
  // stops a link back to a parent. Callers treat null as "skip", whether the folder was unreadable
  // or already seen.
  if (::fstat(::dirfd(dir.get()), &st) != 0 || !visited.first_visit(st)) return nullptr;
  return dir;
}

// Borrows everything from expand_paths, so the limit and the visited folders carry over from one
// dropped path to the next.
struct ExtWalk {
  const WordSet& wanted;
  std::size_t max_paths;
  std::vector<std::string>& out;
  Visited& visited;
};

// depth counts this folder too: 1 reads its files but enters no subfolder.
void collect_images_by_ext(const std::string& folder, unsigned depth, ExtWalk& walk) {
  if (depth == 0 || walk.out.size() >= walk.max_paths) return;
  DirHandle dir = open_unvisited(folder, walk.visited);
  if (!dir) return;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (is_dot_or_dotdot(entry->d_name)) continue;
    struct stat st{};
    // Flag 0 follows links, so a link to a photo counts as a photo; a broken link fails here and
    // is skipped.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0) continue;
    std::string path = join(folder, entry->d_name);
    if (S_ISDIR(st.st_mode)) {
      if (!is_skipped_entry(entry->d_name)) folders.push_back(std::move(path));
    } else if (S_ISREG(st.st_mode) && entry->d_name[0] != '.' && has_wanted_ext(path, walk.wanted)) {
      files.push_back(std::move(path));
    }
  }
  // Closed before descending, so the walk holds one folder open at a time, however deep it goes.
  dir.reset();
  // readdir gives no fixed order. Sorting makes the result repeatable, with a folder's own files
  // ahead of those in its subfolders, and decides which paths remain when the limit cuts the list.
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  bool full = false;
  for (auto& file : files) {
    if (walk.out.size() >= walk.max_paths) {
      full = true;
      break;
    }
    // Converted only now, since the replaced bytes of a non-UTF-8 name would no longer open the
    // file.
    walk.out.push_back(lossy_utf8(file));
  }
  if (!full)
    for (const auto& sub : folders) collect_images_by_ext(sub, depth - 1, walk);
}

// Holds its own Visited, unlike ExtWalk, so each starting folder is searched afresh.
struct StemWalk {
  const WordSet& stems;
  std::size_t max_matches;
  std::vector<ImageMatch>& out;
  Visited visited;
  const StopCheck& stop;
  bool stopped = false;

  // A dead network folder can take seconds per entry: the walk asks before each one.
  bool should_stop() {
    // The answer is kept: once stop has said yes, it is not asked again while the recursion
    // unwinds. An empty stop is never called.
    if (!stopped && stop && stop()) stopped = true;
    return stopped;
  }
};

// The tests on the name come first, so only real matches cost another file system call.
std::optional<ImageMatch> match_of(const std::string& path, const WordSet& stems, int dir_fd, const char* name) {
  const auto ext = extension_of(path);
  if (!ext || !is_image_ext(*ext)) return std::nullopt;
  auto stem = lower_utf8(stem_of(path));
  if (!stem || !stems.contains(*stem)) return std::nullopt;
  ImageMatch match{lossy_utf8(path), std::move(*stem), *lower_utf8(*ext), is_raw_ext(*ext), 0};
  struct stat own{};
  // NOFOLLOW makes this the size of the entry itself, so a link reports the link's own size. If
  // the call fails, the size stays 0.
  if (::fstatat(dir_fd, name, &own, AT_SYMLINK_NOFOLLOW) == 0) match.size = static_cast<std::uint64_t>(own.st_size);
  return match;
}

// Descends while still reading, so one handle stays open per level, and matches arrive in
// directory order; find_by_stems sorts them at the end.
void collect_images_by_stem(const std::string& folder, unsigned depth, StemWalk& walk) {
  if (depth == 0 || walk.out.size() >= walk.max_matches || walk.should_stop()) return;
  DirHandle dir = open_unvisited(folder, walk.visited);
  if (!dir) return;
  const int fd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    if (walk.out.size() >= walk.max_matches || walk.should_stop()) break;
    if (is_dot_or_dotdot(entry->d_name)) continue;
    std::string path = join(folder, entry->d_name);
    struct stat st{};
    // An entry whose stat fails counts as not being a folder and is still compared by name, so a
    // broken link with a wanted name is reported.
    const bool is_dir = ::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    if (is_dir) {
      // A folder is never a photo, even one that the walk does not enter.
      if (!is_skipped_entry(entry->d_name)) collect_images_by_stem(path, depth - 1, walk);
      continue;
    }
    if (auto match = match_of(path, walk.stems, fd, entry->d_name)) walk.out.push_back(std::move(*match));
  }
}

}  // namespace

// The number of paths is checked before any access is granted. Each path must then be an existing
// regular file, directly or through a link, and the first failure ends the call.
Result<void> authorize_paths(const std::vector<std::string>& paths, fw::AssetScope& scope, std::size_t max_paths) {
  if (paths.size() > max_paths) return Error{"Muitos arquivos para autorizar de uma vez."};
  for (const auto& path : paths) {
    struct stat st{};
    if (has_nul(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return Error{"Arquivo local não encontrado."};
    if (auto granted = scope.allow_file(path); !granted) return granted.error();
  }
  return success();
}

// Reads one level only. An unreadable folder is an error here, whereas the walks skip it; single
// entries that cannot be examined are left out.
Result<std::vector<std::string>> list_folder_images(const std::string& folder) {
  if (has_nul(folder)) return Error{fill("Não foi possível ler a pasta: {}", {std::strerror(ENOENT)})};
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) return Error{fill("Não foi possível ler a pasta: {}", {std::strerror(errno)})};
  std::vector<std::string> kept;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (is_dot_or_dotdot(entry->d_name)) continue;
    struct stat st{};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto ext = extension_of(entry->d_name);
    if (ext && is_image_ext(*ext)) kept.push_back(lossy_utf8(join(folder, entry->d_name)));
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

std::vector<std::string> expand_paths(const std::vector<std::string>& paths, const std::vector<std::string>& exts,
                                      std::size_t max_paths, unsigned depth) {
  WordSet wanted;
  for (const auto& ext : exts) {
    // Leading dots are optional: ".JPG" and "jpg" both become "jpg". For a string of dots only,
    // find_first_not_of returns npos, and min turns that into the length, because substr throws
    // when it starts past the end.
    const auto bare = std::string_view(ext).substr(std::min(ext.find_first_not_of('.'), ext.size()));
    if (auto lowered = lower_utf8(bare)) wanted.insert(std::move(*lowered));
  }
  std::vector<std::string> collected;
  Visited visited;  // one per call: a folder dropped twice, or inside another, is read once
  for (const auto& path : paths) {
    if (collected.size() >= max_paths) break;
    struct stat st{};
    // A path that no longer exists is passed over, so the others are still expanded.
    if (has_nul(path) || ::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ExtWalk walk{wanted, max_paths, collected, visited};
      collect_images_by_ext(path, depth, walk);
    } else if (S_ISREG(st.st_mode) && has_wanted_ext(path, wanted)) {
      collected.push_back(lossy_utf8(path));
    }
  }
  // Visited removes repeated folders but not a file given both by itself and through its folder.
  // The first occurrence keeps its place. Repeats have already counted towards max_paths, so the
  // result can be shorter than the limit.
  std::unordered_set<std::string> seen;
  std::vector<std::string> unique;
  unique.reserve(collected.size());
  for (auto& path : collected)
    if (seen.insert(path).second) unique.push_back(std::move(path));
  return unique;
}

// Clamped before narrowing, so a huge value becomes kMaxStemDepth; 0 becomes 1, which still reads
// the starting folder.
unsigned stem_search_depth(std::optional<std::uint64_t> max_depth) {
  if (!max_depth) return kDefaultStemDepth;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(*max_depth, 1, kMaxStemDepth));
}

std::optional<std::vector<ImageMatch>> find_by_stems(const std::vector<std::string>& dirs,
                                                     const std::vector<std::string>& stems, unsigned depth,
                                                     std::size_t max_matches, const StopCheck& stop) {
  WordSet wanted;
  for (const auto& stem : stems)
    if (auto lowered = lower_utf8(stem)) wanted.insert(std::move(*lowered));
  std::vector<ImageMatch> matches;
  // With no usable stem, no folder is opened. This is an empty list, not nullopt, which is kept
  // for a stopped search.
  if (wanted.empty()) return matches;
  for (const auto& dir : dirs) {
    if (has_nul(dir)) continue;
    // One per folder asked for: repeated or overlapping folders still give repeated matches.
    StemWalk walk{wanted, max_matches, matches, {}, stop};
    collect_images_by_stem(dir, depth, walk);
    // A stopped search drops what it had found, so a caller cannot take a partial list for a
    // complete one.
    if (walk.stopped) return std::nullopt;
  }
  // Stable, so entries with the same path stay in the order in which the folders were given.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const ImageMatch& a, const ImageMatch& b) { return a.path < b.path; });
  return matches;
}

}  // namespace vamoli::images
