#include "framework/plugins/http.h"

namespace vamoli::fw::plugins {

Plugin http() { return Plugin{"http", {}}; }

}  // namespace vamoli::fw::plugins
