#pragma once
// JPEG optimiser. Bodies of the command table (src/lib/command_table.cpp).

#include "command/command.h"

namespace vamoli::optimize {

lib::Answer optimize_image(lib::CommandCall& call);
lib::Answer cancel_optimize(lib::CommandCall& call);
Result<std::any> parse_optimize_options(const Json& value);

}  // namespace vamoli::optimize
