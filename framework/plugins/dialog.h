#pragma once
// The dialog plugin: native file and message dialogs.

#include "framework/app.h"

namespace vamoli::fw::plugins {

Plugin dialog();

}  // namespace vamoli::fw::plugins
