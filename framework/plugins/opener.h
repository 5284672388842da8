#pragma once
// The opener plugin: opening URLs in the system browser.

#include <functional>
#include <string>

#include "framework/app.h"

namespace vamoli::fw::plugins {

Plugin opener();

// Hands url to the user's default application for it (the browser for http and https). Main thread.
void open_with_system(const std::string& url);

// Replaces what open_with_system does, for the whole process (test builds record instead of
// launching anything).
using SystemOpener = std::function<void(const std::string& url)>;
void set_system_opener(SystemOpener opener);

}  // namespace vamoli::fw::plugins
