// Downloads: where they go, under which name, and who is told how they ended. WebKitGTK reports
// every download on the shared context; each is routed to the delegates of the webview it came from.
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <system_error>

#include "webview-host/delegate_state.h"
#include "webview-host/web_context.h"

namespace vamoli::webview {

namespace fs = std::filesystem;

std::string download_file_name(std::string_view suggested) {
  // The name comes from the server: no folder of its own, no NUL that would cut the path short.
  auto slash = suggested.find_last_of('/');
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  std::erase(name, '\0');
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

fs::path unique_download_path(const fs::path& folder, const std::string& name) {
  auto dot = name.find('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  fs::path candidate = folder / name;
  for (unsigned long n = 1;; ++n) {
    std::error_code ec;
    // symlink_status: a dangling link is taken too, or the download would be written through it.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
  }
}

fs::path download_folder() {
  if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg != nullptr && *xdg != '\0')
    return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') home = g_get_home_dir();  // the account's home folder
  if (home != nullptr && *home != '\0') return fs::path(home) / "Downloads";
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  return ec ? fs::path() : current;
}

namespace {

constexpr const char* kRecordKey = "vamoli-download";

// One download of one of our webviews; lives as long as the WebKitDownload.
struct DownloadRecord {
  std::shared_ptr<DelegateState> state;
  std::string url;
  bool reported = false;
};

void report(DownloadRecord& record, bool success) {
  // WebKitGTK follows "failed" with "finished": the first of the two decides.
  if (record.reported) return;
  record.reported = true;
  try {
    if (record.state->handlers.download_completed_handler)
      record.state->handlers.download_completed_handler(record.url, std::nullopt, success);
  } catch (...) {
  }
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) noexcept {
  auto& record = *static_cast<DownloadRecord*>(data);
  try {
    auto& started = record.state->handlers.download_started_handler;
    if (!started) {
      webkit_download_cancel(download);
      return TRUE;
    }
    fs::path folder = download_folder();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    fs::path destination = unique_download_path(folder, download_file_name(suggested != nullptr ? suggested : ""));
    bool go = false;
    {
      std::lock_guard lock(record.state->download_started_mutex);
      go = started(record.url, destination);
    }
    gchar* uri = go ? g_filename_to_uri(fs::absolute(destination, ec).c_str(), nullptr, nullptr) : nullptr;
    if (uri == nullptr) {
      webkit_download_cancel(download);
      return TRUE;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } catch (...) {
    webkit_download_cancel(download);
  }
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) noexcept {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto state = view != nullptr ? delegate_state(view) : nullptr;
  // A download of a view without our delegates (a pop-up), or of one whose framework installed no
  // download handler, has nowhere to go.
  if (!state || (!state->handlers.download_started_handler && !state->handlers.download_completed_handler)) {
    webkit_download_cancel(download);
    return;
  }
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto* record = new DownloadRecord{std::move(state), uri != nullptr ? uri : "", false};
  g_object_set_data_full(G_OBJECT(download), kRecordKey, record,
                         +[](gpointer p) { delete static_cast<DownloadRecord*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), record);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer r) noexcept {
                     report(*static_cast<DownloadRecord*>(r), false);
                   }),
                   record);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer r) noexcept {
                     report(*static_cast<DownloadRecord*>(r), true);
                   }),
                   record);
}

}  // namespace

void ensure_download_routing() {
  static bool connected = false;
  if (connected) return;
  connected = true;
  g_signal_connect(shared_web_context(), "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace vamoli::webview
