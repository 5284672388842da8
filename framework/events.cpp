/*
 * Checks event names and fans an emitted event out as one queued message per listener.
 */
#include "framework/events.h"

#include "framework/text.h"
#include "framework/windows.h"

namespace vamoli::fw {

Result<void> check_event_name(std::string_view name) {
  if (!is_plain_name(name))
    return Error{fill("invalid event name `{}`: only letters, digits, '-', '/', ':' and '_' are allowed", {name})};
  return success();
}

// The target must equal a window's label exactly; if no window has it, nothing is pushed and no
// error is reported. A window with two listeners for the event gets two messages, each with its
// own listener id.
void emit_event(WindowManager& windows, const std::optional<std::string>& target, const std::string& event,
                const Json& payload, std::string_view source) {
  for (WebviewWindow* window : windows.all()) {
    if (target && window->label() != *target) continue;
    for (auto id : window->listeners_of(event)) {
      window->queue()->push(Json{{"type", "event"},
                                 {"listener", id},
                                 {"event", event},
                                 {"payload", payload},
                                 {"source", std::string(source)}});
    }
  }
}

}  // namespace vamoli::fw
