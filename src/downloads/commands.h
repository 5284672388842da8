#pragma once
// Native downloads and photo ZIP archives. Bodies of the command table (src/lib/command_table.cpp).

#include "command/command.h"

namespace vamoli::downloads {

lib::Answer download_file_to(lib::CommandCall& call);
lib::Answer download_photos_zip(lib::CommandCall& call);
Result<std::any> parse_zip_entry(const Json& value);

}  // namespace vamoli::downloads
