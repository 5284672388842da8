#pragma once
// What the application reports about its video tools.

#include <filesystem>
#include <optional>
#include <string>

#include "framework/json.h"

namespace vamoli::mediatools {

// The first line of what the program prints for "-version" (at most 120 characters), or nothing
// when it does not start, does not exit with 0 or prints an empty first line.
std::optional<std::string> probe_tool_version(const std::filesystem::path& program);

// ToolsStatus: which programs the lookup finds, whether the managed pair is installed, its
// version and the version line of the ffmpeg found.
Json tools_status();

}  // namespace vamoli::mediatools
