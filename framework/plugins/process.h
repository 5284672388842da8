#pragma once
// The process plugin that the page reaches under "plugin:process|...":
// exit {code} ends the application with that exit code; restart runs the program again with the
// same arguments. Both answer first; the windows close and the event loop ends after that.

#include "framework/app.h"

namespace vamoli::fw::plugins {

// Saves the program's executable path and arguments, for restart: call it at start-up.
Plugin process();

}  // namespace vamoli::fw::plugins
