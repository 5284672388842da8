// Placeholder bodies: this build answers that the function is not available yet.
#include "images/commands.h"

namespace vamoli::images {

lib::Answer authorize_asset_paths(lib::CommandCall&) { return lib::not_available(); }
lib::Answer list_dir_images(lib::CommandCall&) { return lib::not_available(); }
lib::Answer expand_dropped_paths(lib::CommandCall&) { return lib::not_available(); }
lib::Answer find_images_by_stems(lib::CommandCall&) { return lib::not_available(); }

}  // namespace vamoli::images
