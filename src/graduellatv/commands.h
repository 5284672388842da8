#pragma once
// Media probe, HLS packaging and package upload. Bodies of the command table (src/lib/command_table.cpp).

#include "command/command.h"

namespace vamoli::graduellatv {

lib::Answer gtv_probe(lib::CommandCall& call);
lib::Answer gtv_package(lib::CommandCall& call);
lib::Answer gtv_put_file(lib::CommandCall& call);
lib::Answer gtv_cleanup_package(lib::CommandCall& call);
Result<std::any> parse_package_recipe(const Json& value);

}  // namespace vamoli::graduellatv
