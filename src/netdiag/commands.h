#pragma once
// Network probe, API relay and connection matrix. Bodies of the command table (src/lib/command_table.cpp).

#include "command/command.h"

namespace vamoli::netdiag {

lib::Answer net_probe(lib::CommandCall& call);
lib::Answer api_fetch(lib::CommandCall& call);
lib::Answer net_matrix(lib::CommandCall& call);

}  // namespace vamoli::netdiag
