#pragma once
// Bodies of the commands that belong to the native core itself.

#include <cstdint>

#include "command/command.h"

namespace vamoli::lib {

Answer log_line(CommandCall& call);
Answer system_info(CommandCall& call);
Answer install_window_fixes(CommandCall& call);

// Processors available to this process: the affinity mask, capped by a cgroup CPU quota.
// 0 when the system cannot tell.
std::uint64_t available_parallelism();

}  // namespace vamoli::lib
