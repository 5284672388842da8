// Placeholder bodies: this build answers that the function is not available yet.
#include "graduellatv/commands.h"

namespace vamoli::graduellatv {

lib::Answer gtv_probe(lib::CommandCall&) { return lib::not_available(); }
lib::Answer gtv_package(lib::CommandCall&) { return lib::not_available(); }
lib::Answer gtv_put_file(lib::CommandCall&) { return lib::not_available(); }
lib::Answer gtv_cleanup_package(lib::CommandCall&) { return lib::not_available(); }
Result<std::any> parse_package_recipe(const Json& value) { return lib::any_object(value); }

}  // namespace vamoli::graduellatv
