#include "framework/plugins/process.h"

namespace vamoli::fw::plugins {

Plugin process() { return Plugin{"process", {}}; }

}  // namespace vamoli::fw::plugins
