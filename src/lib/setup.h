#pragma once
// Start-up of the native half.

#include <chrono>
#include <filesystem>

#include "framework/app.h"

namespace vamoli::lib {

// Wall-clock time in nanoseconds since the epoch.
using WallNanos = std::int64_t;
WallNanos wall_clock_now();

// Deletes from folder the interrupted downloads (extension exactly "part"), the full-size RAW
// developments of earlier runs ("raw-*.jpg", working copies of 10 MB or more each that a shoot
// would otherwise pile up for a week) and every entry whose own modification time (not followed
// through links) is more than 7 days before now. Folders and anything that cannot be read are
// left; a missing folder is not an error.
void prune_preview_folder(const std::filesystem::path& folder, WallNanos now);

// Forgets the heartbeats that windows of an earlier run left in <data>/uploads.db. The process is
// the only instance, so none of them is alive; left in place they would keep the rows those
// windows had claimed looking taken for up to 45 s, and a quick restart would never reclaim them.
// A missing file or table is not an error.
void forget_upload_instances(const std::filesystem::path& data_dir);

// The setup hook: forgets the upload heartbeats of an earlier run, prunes <cache>/preview, creates it and allows it on the asset scope,
// non-recursively. Always succeeds.
Result<void> app_setup(fw::AppHandle& app);

// Process entry of the application; never returns.
[[noreturn]] void run();

}  // namespace vamoli::lib
