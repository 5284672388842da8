#pragma once
// Start-up of the native half.

#include <chrono>
#include <filesystem>

#include "framework/app.h"

namespace vamoli::lib {

// Wall-clock time in nanoseconds since the epoch.
using WallNanos = std::int64_t;
WallNanos wall_clock_now();

// Deletes from folder the interrupted downloads (extension exactly "part") and every entry whose
// own modification time (not followed through links) is more than 7 days before now. Folders and
// anything that cannot be read are left; a missing folder is not an error.
void prune_preview_folder(const std::filesystem::path& folder, WallNanos now);

// The setup hook: prunes <cache>/preview, creates it and allows it on the asset scope,
// non-recursively. Always succeeds.
Result<void> app_setup(fw::AppHandle& app);

// Process entry of the application; never returns.
[[noreturn]] void run();

}  // namespace vamoli::lib
