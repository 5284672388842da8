#pragma once
// The core of the local preview and file commands, with their limits as parameters so that the
// tests can exercise them without writing hundreds of megabytes. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace vamoli::images {

// The data URL of a file is built whole in memory; these caps bound that memory.
struct FileCaps {
  std::uint64_t image_bytes = 125'829'120;  // 120 MiB
  std::uint64_t raw_bytes = 314'572'800;    // 300 MiB
};
inline constexpr std::uint64_t kMaxPresetBytes = 4'194'304;
inline constexpr int kFullRenderQuality = 92;
inline constexpr int kThumbQuality = 82;
inline constexpr std::uint32_t kDefaultThumbSide = 512;
inline constexpr std::uint32_t kMinThumbSide = 64;
inline constexpr std::uint32_t kMaxThumbSide = 2048;

// The MIME type that a file's extension names; JPEG for everything else.
std::string_view mime_for_path(std::string_view path);
// The thumbnail's long side for the page's optional max.
std::uint32_t thumb_long_side(std::optional<std::uint64_t> max);
// The print file's name: separators become "_", a blank name becomes "impressao.jpg".
std::string print_file_name(std::string_view filename);

// A camera-RAW file rendered to JPEG at full size, anything else as its own bytes.
Result<std::string> image_data_url(const std::string& path, const FileCaps& caps = {});
Result<std::string> raw_thumb_data_url(const std::string& path, std::optional<std::uint64_t> max);
// A camera-RAW file developed to a JPEG file in `folder` (made when missing), at full size when
// `max` is absent (under the caps of image_data_url) and as a thumbnail of thumb_long_side(max)
// otherwise; answers the JPEG's path. The name follows the file's path, size, change time and the
// size asked for, so the same development is made once and a changed file is developed again.
Result<std::string> raw_development_file(const std::string& path, std::optional<std::uint64_t> max,
                                         const std::string& folder, const FileCaps& caps = {});
// Answers the written file's full path.
Result<std::string> write_print_file(const std::string& dir, const std::string& filename, std::string_view data_base64);
Result<std::string> read_preset_text(const std::string& path, std::uint64_t max_bytes = kMaxPresetBytes);

}  // namespace vamoli::images
