#pragma once
// HLS packaging: one folder per rendition made by ffmpeg, a poster, the list of files and sizes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::graduellatv {

struct RenditionSpec {
  std::string label;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t video_bitrate_kbps = 0;
  std::uint32_t maxrate_kbps = 0;
  std::uint32_t bufsize_kbps = 0;
  std::uint32_t audio_bitrate_kbps = 0;
};

struct PackageRecipe {
  std::string codec;
  std::uint32_t segment_seconds = 0;
  std::vector<RenditionSpec> renditions;
};

Result<PackageRecipe> read_package_recipe(const Json& value);

// The work folder's name: the id's ASCII letters, digits, "-" and "_", or "sem-id".
std::string package_folder_name(std::string_view video_id);

// The three attempts at a rendition, in the order they are tried.
enum class Attempt { Compatible, RecoverMp4, RecoverNoAudio };
inline constexpr Attempt kAttempts[] = {Attempt::Compatible, Attempt::RecoverMp4, Attempt::RecoverNoAudio};
std::string_view attempt_name(Attempt attempt);

// ffmpeg's arguments for one attempt at a rendition written into folder `dir` (the runner adds its own).
std::vector<std::string> rendition_args(Attempt attempt, const PackageRecipe& recipe, const RenditionSpec& rendition,
                                        const std::string& source, const std::filesystem::path& dir);
std::vector<std::string> poster_args(const std::string& source, const std::filesystem::path& poster);

// What ffmpeg's progress output said so far.
struct ProgressState {
  std::optional<double> fps;
  std::optional<double> speed;
  std::optional<double> bitrate_kbps;
  std::optional<std::uint64_t> bytes_written;
  double stage_percent = 0;
};

// Folds one key=value line into the state; true when the line ends a progress block.
bool parse_ffmpeg_progress(ProgressState& state, std::string_view key, std::string_view value, double duration);

struct PackageTools {
  std::filesystem::path ffmpeg;
  std::optional<std::filesystem::path> ffprobe;  // none: the probe step fails
};

struct PackageJob {
  PackageTools tools;
  std::optional<std::filesystem::path> cache_dir;  // none: the user's cache folder is unknown
  std::string source_path;
  std::string video_id;
  PackageRecipe recipe;
  std::function<void(Json record)> progress;  // PackageProgress records
};

// Makes the package; answers the PackageResult.
Result<Json> build_package(const PackageJob& job);

}  // namespace vamoli::graduellatv
