#pragma once
// The http plugin: HTTP requests from the page under the URL scope.

#include "framework/app.h"

namespace vamoli::fw::plugins {

Plugin http();

}  // namespace vamoli::fw::plugins
