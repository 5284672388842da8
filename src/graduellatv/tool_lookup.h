#pragma once
// Where the video tools are: the copy that the application manages first, then the machine's.
// Stands in for the managed-tools module's lookup until that module lands.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vamoli::graduellatv {

// The program found on the machine: the PATH, then the usual install folders.
std::optional<std::filesystem::path> find_tool(std::string_view name);
// The managed copy under <data>/media-tools/bin when it is there, else find_tool.
std::optional<std::filesystem::path> resolve_tool(std::string_view name);

}  // namespace vamoli::graduellatv
