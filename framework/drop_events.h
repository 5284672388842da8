#pragma once
// Files dragged onto a window reach its page as one event, kDragDropEvent, whose payload says
// what happened: {"type": "enter", "paths", "position"}, {"type": "over", "position"},
// {"type": "drop", "paths", "position"} or {"type": "leave"}; positions are {"x", "y"} in
// physical pixels from the top left of the view. Main thread.

#include <string>
#include <string_view>

#include "framework/json.h"
#include "webview-host/drag_drop.h"

namespace vamoli::fw {

class WindowManager;

inline constexpr std::string_view kDragDropEvent = "vamoli://drag-drop";

Json drag_drop_payload(const webview::DragDropEvent& event);

// The handler for the webview of the window labelled label. It takes drags that carry files and
// tells that window's page of them; other drags (text, or the page's own elements dragged inside
// it) are declined and stay WebKit's.
webview::DragDropHandler page_drag_drop_handler(WindowManager& windows, std::string label);

}  // namespace vamoli::fw
