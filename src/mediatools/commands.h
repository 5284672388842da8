#pragma once
// Managed video tools. Bodies of the command table (src/lib/command_table.cpp).

#include "command/command.h"

namespace vamoli::mediatools {

lib::Answer gtv_media_tools(lib::CommandCall& call);
lib::Answer gtv_tools_remove(lib::CommandCall& call);
lib::Answer gtv_file_size(lib::CommandCall& call);
lib::Answer gtv_tools_install(lib::CommandCall& call);

}  // namespace vamoli::mediatools
