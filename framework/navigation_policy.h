#pragma once
// What the application's windows allow their pages: they stay on the application's own origin,
// hand web links to the system's browser, open no windows of WebKit's own, and save downloads in
// the user's download folder.

#include <string_view>

#include "webview-host/delegates.h"

namespace vamoli::fw {

// Whether an application window may show url.
bool allowed_in_app_window(std::string_view url);
// Whether url is an http or https address, which the system's browser opens.
bool is_web_url(std::string_view url);
// Whether url is a tel: or mailto: link, which the desktop's phone or mail program opens.
bool is_contact_url(std::string_view url);

// The handlers every application window installs.
webview::Delegates app_window_delegates();

// Lets app windows show any page, for end-to-end tests of the checks behind this policy. Only
// the e2e build's probe command calls it.
void allow_foreign_pages_for_tests(bool allow);

}  // namespace vamoli::fw
