// Placeholder bodies: this build answers that the function is not available yet.
#include "optimize/commands.h"

namespace vamoli::optimize {

lib::Answer optimize_image(lib::CommandCall&) { return lib::not_available(); }
lib::Answer cancel_optimize(lib::CommandCall&) { return lib::not_available(); }
Result<std::any> parse_optimize_options(const Json& value) { return lib::any_object(value); }

}  // namespace vamoli::optimize
