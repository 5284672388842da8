// Placeholder bodies: this build answers that the function is not available yet.
#include "images/commands.h"

namespace vamoli::images {

lib::Answer download_image(lib::CommandCall&) { return lib::not_available(); }

}  // namespace vamoli::images
