#pragma once
// The sql plugin: the page's SQLite databases.

#include "framework/app.h"

namespace vamoli::fw::plugins {

Plugin sql();

}  // namespace vamoli::fw::plugins
