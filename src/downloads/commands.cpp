// Placeholder bodies: this build answers that the function is not available yet.
#include "downloads/commands.h"

namespace vamoli::downloads {

lib::Answer download_file_to(lib::CommandCall&) { return lib::not_available(); }
lib::Answer download_photos_zip(lib::CommandCall&) { return lib::not_available(); }
Result<std::any> parse_zip_entry(const Json& value) { return lib::any_object(value); }

}  // namespace vamoli::downloads
