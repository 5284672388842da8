#pragma once
// The updater plugin: self-update with signature verification.

#include "framework/app.h"

namespace vamoli::fw::plugins {

Plugin updater();

}  // namespace vamoli::fw::plugins
