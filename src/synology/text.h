#pragma once
// Text helpers of the NAS client: locale-independent Unicode lower-casing and the lossy
// conversion of file-system paths to UTF-8 text.

#include <filesystem>
#include <string>
#include <string_view>

namespace vamoli::synology {

// Full Unicode lower-casing of UTF-8 text, the same on every locale (a Turkish "I" still
// becomes "i"). Invalid UTF-8 is lower-cased as far as it decodes.
std::string lower(std::string_view text);

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
inline std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace vamoli::synology
