#pragma once
// The program's single command handler, installed on the framework by run().

#include "framework/invoke.h"

namespace vamoli::lib {

// Main thread. Returns false for a name that is not in the table.
bool invoke_handler(fw::InvokeRequest& request);

}  // namespace vamoli::lib
