#pragma once
// What the host attaches to each of its WebKitWebViews, so that WebKit's callbacks find the
// webview id and the live scheme tasks. Internal to the host.

#include <memory>
#include <string>

#include "webview-host/scheme.h"

using WebKitWebView = struct _WebKitWebView;

namespace vamoli::webview {

struct ViewState {
  std::string id;
  std::shared_ptr<TaskTokens> tokens = std::make_shared<TaskTokens>();
};

// The state of one of our webviews; nullptr for any other view.
ViewState* view_state(WebKitWebView* view);
// The view owns the state from then on.
void attach_view_state(WebKitWebView* view, std::unique_ptr<ViewState> state);

}  // namespace vamoli::webview
