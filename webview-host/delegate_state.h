#pragma once
// The per-webview state behind the delegates: the framework's handlers, the scripts queued before
// the first commit, the load in progress and the pop-up windows. Internal to the host; main thread
// except where a member says otherwise.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "webview-host/delegates.h"

using GtkWidget = struct _GtkWidget;
using WebKitWebView = struct _WebKitWebView;

namespace vamoli::webview {

struct PopupWindow {
  GtkWidget* window;  // owned by GTK until destroyed
  WebKitWebView* view;
};

struct DelegateState {
  Delegates handlers;
  // Scripts given before the first commit, run in order right after it; absent afterwards.
  // Shared with evaluate_script, which may be called from any code on the main thread.
  std::mutex pending_mutex;
  std::optional<std::vector<std::string>> pending_scripts{std::in_place};
  // WebKitGTK ends a failed load with FINISHED too; a failed load must not report Finished.
  bool load_failed = false;
  // The started handler serves one download at a time.
  std::mutex download_started_mutex;
  std::vector<PopupWindow> popup_windows;
};

// Connects the delegates of view to state; the view keeps state alive.
void connect_delegates(WebKitWebView* view, std::shared_ptr<DelegateState> state);
// Stops every delegate of view from calling the framework (its window is going away).
void disconnect_delegates(WebKitWebView* view);
// The state of one of our webviews; nullptr for any other view.
std::shared_ptr<DelegateState> delegate_state(WebKitWebView* view);

// Implemented beside the downloads and the UI delegate.
void ensure_download_routing();
void connect_ui_delegate(WebKitWebView* view, DelegateState* state);

}  // namespace vamoli::webview
