#pragma once
// The webview plugin that the page reaches under "plugin:webview|...": windows that the page opens
// at run time (child windows) and the list of webviews.

#include <span>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/json.h"
#include "framework/result.h"
#include "framework/windows.h"

namespace vamoli::fw::plugins {

// create_webview_window {label, url, title, width, height, minWidth?, minHeight?, center?,
// resizable?, decorations?, focus?} -> null; get_all_webviews -> labels.
Plugin webview();

// Labels are made of letters, digits, '-', '/', ':' and '_'.
Result<void> check_window_label(std::string_view label);

// A window's page must be one of the application's own, given relative to its root
// ("index.html?view=settings"): anything with a scheme, an authority ("//"), a backslash or a
// control character is refused with "invalid window url".
Result<void> check_window_url(std::string_view url);

// The window that create_webview_window asks for, with the defaults of a child window (centred,
// resizable, decorated, focused). The label must also match one of capability_windows, so that a
// page cannot make a window that escapes the capability.
Result<WindowSpec> parse_webview_window(const Json& args, std::span<const std::string_view> capability_windows);

}  // namespace vamoli::fw::plugins
