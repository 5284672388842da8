#include "framework/plugins/opener.h"

namespace vamoli::fw::plugins {

Plugin opener() { return Plugin{"opener", {}}; }

}  // namespace vamoli::fw::plugins
