#pragma once
// Reading a video's container, streams, duration, size and frame rate with ffprobe.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::graduellatv {

struct ProbeInfo {
  double duration_seconds = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  std::optional<std::string> video_codec;
  std::optional<std::string> audio_codec;
  std::optional<std::string> format_name;
  std::uint64_t size_bytes = 0;

  Json to_json() const;
};

// Frames per second of an ffprobe rate text ("30000/1001", "30"), truncated to two decimals.
double fps_of_rate(std::string_view rate);

// Reads ffprobe's JSON reply. file_size is the file system's size, used when the reply has none.
Result<ProbeInfo> parse_probe_output(std::string_view text, std::uint64_t file_size);

// Probes the file with this ffprobe: the normal run, then the recovery run when the first fails.
Result<ProbeInfo> probe_with(const std::filesystem::path& ffprobe, const std::string& path);

// Probes with the ffprobe that resolve_tool finds.
Result<ProbeInfo> probe_media(const std::string& path);

}  // namespace vamoli::graduellatv
