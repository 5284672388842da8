/*
 * Reports file drags over a window to its page as events. The handler turns each native drag step
 * into a JSON payload, emits it to the window's label, and returns whether the drag was taken.
 */
#include "framework/drop_events.h"

#include <memory>

#include "framework/events.h"
#include "framework/windows.h"

namespace vamoli::fw {

Json drag_drop_payload(const webview::DragDropEvent& event) {
  using Kind = webview::DragDropEvent::Kind;
  auto position = [&] { return Json{{"x", event.position.x}, {"y", event.position.y}}; };
  switch (event.kind) {
    case Kind::Enter: return Json{{"type", "enter"}, {"paths", event.paths}, {"position", position()}};
    case Kind::Over: return Json{{"type", "over"}, {"position", position()}};
    case Kind::Drop: return Json{{"type", "drop"}, {"paths", event.paths}, {"position", position()}};
    case Kind::Leave: break;
  }
  return Json{{"type", "leave"}};
}

webview::DragDropHandler page_drag_drop_handler(WindowManager& windows, std::string label) {
  // Whether the drag under way was taken at its Enter; Over and Leave follow that answer.
  auto taken = std::make_shared<bool>(false);
  // Holds windows by reference, so the manager must outlive the handler; copies of the handler
  // share one taken flag.
  return [&windows, label = std::move(label), taken](const webview::DragDropEvent& event) {
    using Kind = webview::DragDropEvent::Kind;
    bool take = *taken;
    // Enter and Drop decide by their own paths; a drag without any is not taken, and its Over and
    // Leave emit nothing.
    if (event.kind == Kind::Enter || event.kind == Kind::Drop) take = !event.paths.empty();
    *taken = take && event.kind != Kind::Drop && event.kind != Kind::Leave;
    if (take) emit_event(windows, label, std::string(kDragDropEvent), drag_drop_payload(event), "");
    return take;
  };
}

}  // namespace vamoli::fw
