#include "framework/plugins/dialog.h"

namespace vamoli::fw::plugins {

Plugin dialog() { return Plugin{"dialog", {}}; }

}  // namespace vamoli::fw::plugins
