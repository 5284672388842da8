#pragma once
// The updater plugin: self-update from the configuration's feed, with the package's minisign
// signature verified against the configuration's key before the program is replaced.
//
//   check                          → null, or {rid, version, currentVersion, notes?, date?}
//   download {rid, onEvent}        → null once the package of that check is downloaded and verified
//   install {rid}                  → null once that verified package is in place
//   download_and_install {rid, onEvent}
// onEvent receives {"event": "Started", "data": {"contentLength"?}}, then {"event": "Progress",
// "data": {"chunkLength"}} records whose lengths add up to the bytes received, then
// {"event": "Finished"}. The page never names a URL or a file: rid picks an update that check found.

#include <filesystem>
#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/update/updates.h"

namespace vamoli::fw::plugins {

inline constexpr std::string_view kUpdateCheckFailed = "Não foi possível verificar atualizações.";
inline constexpr std::string_view kUpdateInstallFailed =
    "Não foi possível baixar a atualização. Tente novamente mais tarde.";

// What tests change; empty members take the running application's values.
struct UpdaterOptions {
  std::optional<update::UpdateSettings> settings;  // the configuration's endpoint and key
  std::string current_version;                     // the configuration's version
  std::filesystem::path program;                   // the running program
  std::filesystem::path staging_dir;               // <cache folder>/updates
};

// Resolves the running program's path at once (call it at start-up, before any update).
Plugin updater(UpdaterOptions options = {});

}  // namespace vamoli::fw::plugins
