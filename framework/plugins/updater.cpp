#include "framework/plugins/updater.h"

namespace vamoli::fw::plugins {

Plugin updater() { return Plugin{"updater", {}}; }

}  // namespace vamoli::fw::plugins
