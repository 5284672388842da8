#pragma once
// The path of the running program.

#include <filesystem>

namespace vamoli::fw {

// Resolved from /proc/self/exe on the first call, which start-up makes: once an update has renamed
// a new file over the program, /proc/self/exe names the old, deleted file instead. Any thread.
const std::filesystem::path& executable_path();

}  // namespace vamoli::fw
