#include "framework/navigation_policy.h"

#include <glib.h>

#include <atomic>
#include <string>

#include "framework/asset_server.h"
#include "framework/plugins/opener.h"

namespace vamoli::fw {

namespace {

std::atomic<bool> foreign_pages_allowed{false};

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool is_web_url(std::string_view url) { return starts_with_ci(url, "http://") || starts_with_ci(url, "https://"); }

bool is_contact_url(std::string_view url) { return starts_with_ci(url, "tel:") || starts_with_ci(url, "mailto:"); }

bool allowed_in_app_window(std::string_view url) {
  if (is_app_origin(url)) return true;
  // Empty frames and documents the page made itself keep the page's origin.
  if (url == "about:blank" || url == "about:srcdoc") return true;
  return starts_with_ci(url, "blob:") && is_app_origin(url.substr(5));
}

webview::Delegates app_window_delegates() {
  webview::Delegates d;
  d.navigation_handler = [](const std::string& url) {
    if (allowed_in_app_window(url) || foreign_pages_allowed) return true;
    // A client's phone and e-mail links in the schedule go to the desktop's programs too.
    if (is_web_url(url) || is_contact_url(url)) plugins::open_with_system(url);
    return false;
  };
  d.new_window_handler = [](const std::string& url, const webview::NewWindowFeatures&) {
    // The page opens its own windows through the window plugin; a window.open or target=_blank
    // link is a web link for the browser.
    if (is_web_url(url) || is_contact_url(url)) plugins::open_with_system(url);
    return webview::NewWindowResponse::Deny;
  };
  // Downloads keep the host's choice: a fresh name in the user's download folder.
  d.download_started_handler = [](const std::string&, std::filesystem::path&) { return true; };
  return d;
}

void allow_foreign_pages_for_tests(bool allow) { foreign_pages_allowed = allow; }

}  // namespace vamoli::fw
