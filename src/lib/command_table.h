#pragma once
// The fixed table of the page's commands.

#include <span>
#include <string_view>

#include "command/command.h"

namespace vamoli::lib {

std::span<const CommandSpec> command_table();
// Exact, case-sensitive match of the whole name; nullptr when there is no such command.
const CommandSpec* find_command(std::string_view name);

}  // namespace vamoli::lib
