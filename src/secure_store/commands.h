#pragma once
// Secrets in the Secret Service. Bodies of the command table (src/lib/command_table.cpp).

#include "command/command.h"

namespace vamoli::secure_store {

lib::Answer secret_get(lib::CommandCall& call);
lib::Answer secret_set(lib::CommandCall& call);
lib::Answer secret_delete(lib::CommandCall& call);

}  // namespace vamoli::secure_store
