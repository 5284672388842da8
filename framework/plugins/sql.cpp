#include "framework/plugins/sql.h"

namespace vamoli::fw::plugins {

Plugin sql() { return Plugin{"sql", {}}; }

}  // namespace vamoli::fw::plugins
