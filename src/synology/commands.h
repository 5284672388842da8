#pragma once
// Synology FileStation client. Bodies of the command table (src/lib/command_table.cpp).

#include "command/command.h"

namespace vamoli::synology {

lib::Answer syno_login(lib::CommandCall& call);
lib::Answer syno_logout(lib::CommandCall& call);
lib::Answer syno_list_folders(lib::CommandCall& call);
lib::Answer syno_find_by_stems(lib::CommandCall& call);
lib::Answer syno_fetch_original(lib::CommandCall& call);
lib::Answer syno_clear_cache(lib::CommandCall& call);

}  // namespace vamoli::synology
