#pragma once
// The one WebKitWebContext that every webview of the process shares, with its website data on
// disk, the custom schemes registered on it and, in test builds that ask for it, automation.

#include <functional>
#include <string>

using WebKitWebContext = struct _WebKitWebContext;
using WebKitWebView = struct _WebKitWebView;

namespace vamoli::webview {

struct WebContextOptions {
  std::string data_dir;   // website data (local storage, IndexedDB, cookies); created 0700
  std::string cache_dir;  // WebKit's caches
  bool automation = false;
  std::string application_name;     // reported to a WebDriver client
  std::string application_version;  // "MAJOR.MINOR.PATCH"
  // Automation only: the webview a WebDriver session asks for (the framework's main window).
  std::function<WebKitWebView*()> create_web_view;
};

// Main thread, once, before the first webview. Without it the context keeps nothing on disk.
void configure_web_context(WebContextOptions options);

// Main thread.
WebKitWebContext* shared_web_context();
bool automation_enabled();

// Registers scheme on the shared context (as secure and CORS-enabled) the first time a webview
// asks for it; every later webview shares the registration. False for a name that is not a valid
// URL scheme or that WebKit handles itself.
bool ensure_scheme(const std::string& scheme);

}  // namespace vamoli::webview
