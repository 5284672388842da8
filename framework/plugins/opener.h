#pragma once
// The opener plugin: opening URLs in the system browser.

#include "framework/app.h"

namespace vamoli::fw::plugins {

Plugin opener();

}  // namespace vamoli::fw::plugins
