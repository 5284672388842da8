#pragma once
// The framework's own plugins that the page reaches under "plugin:event|..." and
// "plugin:window|...": the event bus and the operations of the calling window.

#include "framework/app.h"

namespace vamoli::fw::plugins {

// listen {event, handler}, unlisten {event, eventId}, emit {event, payload?},
// emit_to {target, event, payload?}.
Plugin event();

// Operations on the calling window, or on the window named by the optional "label" argument:
// title, set_title {value}, inner_size, outer_size (physical pixels), scale_factor, is_resizable,
// center, minimize, set_focus, close.
Plugin window();

}  // namespace vamoli::fw::plugins
