#include "framework/plugins/opener.h"

#include <gio/gio.h>

#include <cstdio>

namespace vamoli::fw::plugins {

namespace {

SystemOpener& current_opener() {
  static SystemOpener opener;
  return opener;
}

void launch_default(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // The URL may carry a token in its query: only the reason is logged.
    std::fprintf(stderr, "vamoli: the system could not open a link: %s\n", error != nullptr ? error->message : "?");
    g_clear_error(&error);
  }
}

}  // namespace

Plugin opener() { return Plugin{"opener", {}}; }

void open_with_system(const std::string& url) {
  if (current_opener()) current_opener()(url);
  else launch_default(url);
}

void set_system_opener(SystemOpener opener) { current_opener() = std::move(opener); }

}  // namespace vamoli::fw::plugins
