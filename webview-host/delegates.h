#pragma once
// What WebKit asks of a webview (navigations, responses, downloads, new windows, file choosers,
// permissions) and what it reports (page loads, titles, the end of the web process): the handlers
// the framework may install, and the rules the host applies around them. Handlers are called on
// the main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

using WebKitWebView = struct _WebKitWebView;

namespace vamoli::webview {

enum class PageLoadEvent { Started = 0, Finished = 1 };

struct NewWindowFeatures {
  struct Size {
    double width, height;
  };
  struct Position {
    double x, y;
  };
  std::optional<Size> size;
  std::optional<Position> position;
  std::optional<bool> resizable;
  // The webview that asks for the window, and the webview WebKit already made for it (related to
  // the opener). AllowWithWebView means the handler took `web_view` and placed it itself.
  WebKitWebView* opener = nullptr;
  WebKitWebView* web_view = nullptr;
};

enum class NewWindowResponse { Allow, AllowWithWebView, Deny };

struct Delegates {
  std::function<bool(const std::string& url)> navigation_handler;
  std::function<NewWindowResponse(const std::string& url, const NewWindowFeatures& features)> new_window_handler;
  // May change the destination path; false cancels the download.
  std::function<bool(const std::string& url, std::filesystem::path& destination)> download_started_handler;
  // The path is always absent; told once per download.
  std::function<void(const std::string& url, const std::optional<std::filesystem::path>& path, bool success)>
      download_completed_handler;
  std::function<void(PageLoadEvent event, const std::string& url)> page_load_handler;
  std::function<void(const std::string& title)> title_changed_handler;
  std::function<void()> process_terminated_handler;
};

// The file name a download may take from the server's suggestion: its last path component only,
// with NUL bytes removed; "download" when nothing usable is left ("", ".", "..").
std::string download_file_name(std::string_view suggested);

// The first free path for name in folder: the name itself, then "stem (n)ext" for n = 1, 2, ...,
// split at the first ".". A path counts as taken when anything is there, a dangling link included.
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& name);

// Where downloads go: the user's download folder ($XDG_DOWNLOAD_DIR, else "Downloads" in the home
// folder), else the current folder, else an empty relative path.
std::filesystem::path download_folder();

}  // namespace vamoli::webview
