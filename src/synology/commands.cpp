// Placeholder bodies: this build answers that the function is not available yet.
#include "synology/commands.h"

namespace vamoli::synology {

lib::Answer syno_login(lib::CommandCall&) { return lib::not_available(); }
lib::Answer syno_logout(lib::CommandCall&) { return lib::not_available(); }
lib::Answer syno_list_folders(lib::CommandCall&) { return lib::not_available(); }
lib::Answer syno_find_by_stems(lib::CommandCall&) { return lib::not_available(); }
lib::Answer syno_fetch_original(lib::CommandCall&) { return lib::not_available(); }
lib::Answer syno_clear_cache(lib::CommandCall&) { return lib::not_available(); }

}  // namespace vamoli::synology
