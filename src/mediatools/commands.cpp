// Placeholder bodies: this build answers that the function is not available yet.
#include "mediatools/commands.h"

namespace vamoli::mediatools {

lib::Answer gtv_media_tools(lib::CommandCall&) { return lib::not_available(); }
lib::Answer gtv_tools_remove(lib::CommandCall&) { return lib::not_available(); }
lib::Answer gtv_file_size(lib::CommandCall&) { return lib::not_available(); }
lib::Answer gtv_tools_install(lib::CommandCall&) { return lib::not_available(); }

}  // namespace vamoli::mediatools
