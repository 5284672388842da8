// Placeholder bodies: this build answers that the function is not available yet.
#include "secure_store/commands.h"

namespace vamoli::secure_store {

lib::Answer secret_get(lib::CommandCall&) { return lib::not_available(); }
lib::Answer secret_set(lib::CommandCall&) { return lib::not_available(); }
lib::Answer secret_delete(lib::CommandCall&) { return lib::not_available(); }

}  // namespace vamoli::secure_store
