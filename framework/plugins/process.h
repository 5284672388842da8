#pragma once
// The process plugin: exit and restart.

#include "framework/app.h"

namespace vamoli::fw::plugins {

Plugin process();

}  // namespace vamoli::fw::plugins
