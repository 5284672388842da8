#pragma once
// The folder walks behind the image-path commands. Every walk is bounded in depth and size, and
// reads each real folder (device and inode) once, at the first path that reaches it: links (or
// bind mounts) to an ancestor or to a folder reached another way neither repeat photos under new
// paths nor make the walk explode. A drop expansion reads each folder once per call; a stem search
// once per folder asked for. Failures inside a walk are silent: a folder that cannot be opened
// adds nothing. Any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.h"
#include "images/classify.h"

namespace vamoli::fw {
class AssetScope;
}

namespace vamoli::images {

inline constexpr std::size_t kMaxAuthorizedPaths = 5000;
inline constexpr std::size_t kMaxDroppedPaths = 50000;
inline constexpr unsigned kDropDepth = 12;
inline constexpr std::size_t kMaxStemMatches = 20000;
inline constexpr unsigned kDefaultStemDepth = 6;
inline constexpr unsigned kMaxStemDepth = 12;

// Grants each path, in order, as its resolved real path; stops at the first that is not an
// existing regular file. Grants made before a failure stay.
Result<void> authorize_paths(const std::vector<std::string>& paths, fw::AssetScope& scope,
                             std::size_t max_paths = kMaxAuthorizedPaths);

// The image and camera-RAW files directly inside a folder, sorted by byte order.
Result<std::vector<std::string>> list_folder_images(const std::string& folder);

// Dropped files and folders as image paths with one of the wanted extensions, de-duplicated.
std::vector<std::string> expand_paths(const std::vector<std::string>& paths, const std::vector<std::string>& exts,
                                      std::size_t max_paths = kMaxDroppedPaths, unsigned depth = kDropDepth);

// maxDepth as the page gives it: absent means 6, 0 means 1, above 12 means 12.
unsigned stem_search_depth(std::optional<std::uint64_t> max_depth);

// Asked between folder entries whether a walk should give up (a newer search replaced it, or its
// time ran out); a walk that gives up answers nothing.
using StopCheck = std::function<bool()>;

// Image and camera-RAW files whose lower-cased stem is wanted, sorted by path (stable, repeats
// kept); nullopt when `stop` said to give up.
std::optional<std::vector<ImageMatch>> find_by_stems(const std::vector<std::string>& dirs,
                                                     const std::vector<std::string>& stems, unsigned depth,
                                                     std::size_t max_matches = kMaxStemMatches,
                                                     const StopCheck& stop = {});

}  // namespace vamoli::images
