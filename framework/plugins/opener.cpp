/*
 * Passes web links and local paths to the desktop, either for the page through two commands or for
 * native callers directly. Both routes end in open_with_system, which prefers a replacement held
 * in one process-wide slot and otherwise launches through GIO. The scheme check sits in the
 * open_url command, so native callers of open_with_system go without it. A failed launch is logged
 * and not returned, so a null answer means the request was handed over, not that something opened.
 */
#include "framework/plugins/opener.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "framework/navigation_policy.h"
#include "framework/owners.h"
#include "framework/plugins/args.h"

namespace vamoli::fw::plugins {

namespace {

using GCharPtr = std::unique_ptr<gchar, Freer<&g_free>>;

// Starts out empty, which tests as false and selects the GIO launch. The slot has no lock.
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

void answer(InvokeRequest& request, const Result<void>& result) {
  if (result) request.responder->resolve(Json(nullptr));
  else request.responder->reject(result.error().message);
}

}  // namespace

Plugin opener() {
  Plugin plugin{"opener", {}};
  plugin.commands["open_url"] = [](InvokeRequest& request, AppHandle&) {
    auto url = string_arg(args_of(request), request.command, "url");
    if (!url) return answer(request, Error{url.error()});
    // Server addresses reach this command: any other scheme could start a local program. The URL
    // itself stays out of the error, since it may carry a token.
    if (!is_web_url(*url)) return answer(request, Error{"not allowed to open this url: only http and https links open"});
    open_with_system(*url);
    answer(request, success());
  };
  plugin.commands["open_path"] = [](InvokeRequest& request, AppHandle&) {
    auto path = string_arg(args_of(request), request.command, "path");
    if (!path) return answer(request, Error{path.error()});
    answer(request, open_path_with_system(*path));
  };
  return plugin;
}

void open_with_system(const std::string& url) {
  if (current_opener()) current_opener()(url);
  else launch_default(url);
}

Result<void> open_path_with_system(const std::string& path) {
  if (path.empty() || path.front() != '/') return Error{"not allowed to open this path: it is not absolute"};
  // Resolves symlinks and "..", so the checks below and the URI concern the real target, not the
  // link. The buffer comes from malloc, hence free.
  std::unique_ptr<char, Freer<&std::free>> real(::realpath(path.c_str(), nullptr));
  struct stat st {};
  if (!real || ::stat(real.get(), &st) != 0) return Error{"not allowed to open this path: it does not exist"};
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return Error{"not allowed to open this path: it is neither a file nor a folder"};
  GCharPtr uri(g_filename_to_uri(real.get(), nullptr, nullptr));
  if (!uri) return Error{"not allowed to open this path: it has no file URI"};
  open_with_system(uri.get());
  return success();
}

// An empty function restores the GIO launch.
void set_system_opener(SystemOpener opener) { current_opener() = std::move(opener); }

}  // namespace vamoli::fw::plugins
