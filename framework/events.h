#pragma once
// The event bus between windows: a page listens for an event name; an emit reaches the listeners
// of every window, an emit_to only those of the window with that label. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::fw {

class WindowManager;

// Event names are made of letters, digits, '-', '/', ':' and '_'.
Result<void> check_event_name(std::string_view name);

// Delivers payload to the listeners of event: in the window labelled target, or in every window
// when there is no target. source is the label of the emitting window ("" for the native half).
void emit_event(WindowManager& windows, const std::optional<std::string>& target, const std::string& event,
                const Json& payload, std::string_view source);

}  // namespace vamoli::fw
