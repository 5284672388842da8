/*
 * Builds the process's one WebKit context on first use from options stored earlier, and registers
 * custom URL schemes on it. Order matters: the context reads its directories and automation
 * setting once, when shared_web_context first runs, so options stored after that do not reach it.
 * Requests for a registered scheme go to start_scheme_task. With automation on, a started session
 * is given the application's name and version and gets its view through the create_web_view
 * callback.
 */
#include "webview-host/web_context.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

#include "webview-host/scheme.h"

namespace vamoli::webview {

namespace {

// Empty until configure_web_context runs, so readers test it before dereferencing.
std::optional<WebContextOptions>& options() {
  static std::optional<WebContextOptions> value;
  return value;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) noexcept {
  try {
    start_scheme_task(request);
  } catch (...) {
    // Out of memory while building the record: the task stays unanswered, as for a dead webview.
  }
}

// Calling an empty std::function throws, which would end the process inside this noexcept
// callback, so it is tested first.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) noexcept {
  const auto& opts = options();
  if (!opts || !opts->create_web_view) return nullptr;
  return opts->create_web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) noexcept {
  const auto& opts = options();
  WebKitApplicationInfo* info = webkit_application_info_new();
  if (opts) {
    webkit_application_info_set_name(info, opts->application_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // All three numbers must parse: "2.5.1" sets 2, 5 and 1, while "2.5" gives a count of 2 and
    // leaves the version unset.
    if (std::sscanf(opts->application_version.c_str(), "%u.%u.%u", &major, &minor, &micro) == 3)
      webkit_application_info_set_version(info, major, minor, micro);
  }
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

WebKitWebContext* make_context() {
  const auto& opts = options();
  WebKitWebsiteDataManager* manager = nullptr;
  if (opts && !opts->data_dir.empty()) {
    g_mkdir_with_parents(opts->data_dir.c_str(), 0700);
    // The mode passed to g_mkdir_with_parents applies only to directories it creates; this call
    // also narrows one that already existed.
    g_chmod(opts->data_dir.c_str(), 0700);  // website data holds the user's settings and queued files
    if (!opts->cache_dir.empty()) g_mkdir_with_parents(opts->cache_dir.c_str(), 0700);
    manager = webkit_website_data_manager_new("base-data-directory", opts->data_dir.c_str(), "base-cache-directory",
                                              opts->cache_dir.empty() ? nullptr : opts->cache_dir.c_str(), nullptr);
  } else {
    manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context keeps its own reference to the manager, so the one from construction is dropped
  // here.
  g_object_unref(manager);
  // The pages are written in Brazilian Portuguese: their date and number fields read day/month/year
  // and a decimal comma whatever the machine's locale is.
  static const gchar* const kLanguages[] = {"pt-BR", nullptr};
  webkit_web_context_set_preferred_languages(context, kLanguages);
  if (opts && opts->automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  return context;  // lives for the rest of the process
}

bool is_valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !g_ascii_isalpha(scheme[0])) return false;
  for (char c : scheme)
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  static constexpr std::array<std::string_view, 12> kBuiltIn = {
      "http", "https", "file", "data", "blob", "about", "ws", "wss", "javascript", "ftp", "resource", "webkit"};
  // Scheme names ignore case, so the comparison is made in lower case: "HTTPS" becomes "https" and
  // is refused.
  std::string lower(scheme);
  for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  for (auto name : kBuiltIn)
    if (lower == name) return false;
  return true;
}

}  // namespace

void configure_web_context(WebContextOptions opts) {
  // The first call wins; options from a later call are dropped silently.
  if (!options()) options() = std::move(opts);
}

WebKitWebContext* shared_web_context() {
  static WebKitWebContext* context = make_context();
  return context;
}

bool automation_enabled() { return options() && options()->automation; }

bool ensure_scheme(const std::string& scheme) {
  static std::set<std::string> registered;
  if (registered.contains(scheme)) return true;
  // Tested before shared_web_context, so a refused name never causes the context to be built.
  if (!is_valid_scheme(scheme)) return false;
  WebKitWebContext* context = shared_web_context();
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  registered.insert(scheme);
  return true;
}

}  // namespace vamoli::webview
