#pragma once
// Image-path commands, local previews and file commands, and the preview-cache download. Bodies
// of the command table (src/lib/command_table.cpp).

#include "command/command.h"

namespace vamoli::images {

// Image paths.
lib::Answer authorize_asset_paths(lib::CommandCall& call);
lib::Answer list_dir_images(lib::CommandCall& call);
lib::Answer expand_dropped_paths(lib::CommandCall& call);
lib::Answer find_images_by_stems(lib::CommandCall& call);

// Local previews and file commands.
lib::Answer read_image_data_url(lib::CommandCall& call);
lib::Answer read_raw_thumb_data_url(lib::CommandCall& call);
lib::Answer develop_raw_to_cache(lib::CommandCall& call);
lib::Answer save_print_file(lib::CommandCall& call);
lib::Answer save_text_file(lib::CommandCall& call);
lib::Answer read_text_file(lib::CommandCall& call);

// Preview-cache download.
lib::Answer download_image(lib::CommandCall& call);

}  // namespace vamoli::images
