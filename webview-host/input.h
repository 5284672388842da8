#pragma once
// The host's handling of the pointer on its webviews: native drag and drop of files and the
// extra mouse buttons. Internal to the host; main thread.

#include <string>
#include <vector>

#include "webview-host/drag_drop.h"

using WebKitWebView = struct _WebKitWebView;

namespace vamoli::webview {

// Routes the view's drag-and-drop signals through handler (a handler that declines everything
// when empty); what it declines goes on to WebKit. Lives as long as the view.
void install_drag_drop(WebKitWebView* view, DragDropHandler handler);

// End-to-end builds: plays a drop of the files at paths onto the view at (x, y), in the view's
// logical pixels, through the steps of a real one (collection, Enter, Over, Drop). True when the
// handler took the drop; false when it declined or the view has no drag handling.
bool play_file_drop(WebKitWebView* view, const std::vector<std::string>& paths, int x, int y);

// Buttons 8 and 9 (back and forward) become page mouse events of buttons 3 and 4, which go back
// or forward in the page's history unless the page prevents the mouseup.
void install_mouse_buttons(WebKitWebView* view);

// The script that dispatches the synthetic mouse event; exposed for the tests.
struct MouseScriptArgs {
  const char* type;  // "mousedown" or "mouseup"
  int button;        // 3 or 4
  unsigned buttons;  // bit mask of the buttons held
  unsigned x, y;     // in the view, truncated to whole pixels
  int detail;
  bool ctrl, meta, shift, alt;
};
std::string mouse_script(const MouseScriptArgs& args);

}  // namespace vamoli::webview
