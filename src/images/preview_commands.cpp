// Placeholder bodies: this build answers that the function is not available yet.
#include "images/commands.h"

namespace vamoli::images {

lib::Answer read_image_data_url(lib::CommandCall&) { return lib::not_available(); }
lib::Answer read_raw_thumb_data_url(lib::CommandCall&) { return lib::not_available(); }
lib::Answer save_print_file(lib::CommandCall&) { return lib::not_available(); }
lib::Answer save_text_file(lib::CommandCall&) { return lib::not_available(); }
lib::Answer read_text_file(lib::CommandCall&) { return lib::not_available(); }

}  // namespace vamoli::images
