// Placeholder bodies: this build answers that the function is not available yet.
#include "netdiag/commands.h"

namespace vamoli::netdiag {

lib::Answer net_probe(lib::CommandCall&) { return lib::not_available(); }
lib::Answer api_fetch(lib::CommandCall&) { return lib::not_available(); }
lib::Answer net_matrix(lib::CommandCall&) { return lib::not_available(); }

}  // namespace vamoli::netdiag
