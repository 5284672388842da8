// The back and forward mouse buttons (GDK buttons 8 and 9) as the page's buttons 3 and 4: the page
// sees a mousedown and a mouseup at the pointer, and the mouseup goes back or forward in its
// history unless the page prevented it. WebKit never sees these buttons, so it does not navigate
// on its own.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "webview-host/input.h"

namespace vamoli::webview {

namespace {

// Truncated toward zero; negative coordinates become 0.
unsigned whole_pixels(double v) { return v > 0 ? static_cast<unsigned>(v) : 0U; }

// The page's bit mask of held buttons: 1 primary, 2 secondary, 4 middle, 8 back, 16 forward.
unsigned held_buttons(guint state) {
  unsigned mask = 0;
  if (state & GDK_BUTTON1_MASK) mask |= 1U;
  if (state & GDK_BUTTON3_MASK) mask |= 2U;
  if (state & GDK_BUTTON2_MASK) mask |= 4U;
  return mask;
}

gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer) noexcept {
  if (event->button != 8 && event->button != 9) return FALSE;
  // Double and triple presses come after a plain press that was already handled.
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  int button = event->button == 8 ? 3 : 4;
  bool down = event->type == GDK_BUTTON_PRESS;
  unsigned buttons = held_buttons(event->state);
  // GDK reports the state before the event: the pressed button is held from its press on.
  if (down) buttons |= 1U << button;
  MouseScriptArgs args{down ? "mousedown" : "mouseup",
                       button,
                       buttons,
                       whole_pixels(event->x),
                       whole_pixels(event->y),
                       1,
                       (event->state & GDK_CONTROL_MASK) != 0,
                       (event->state & (GDK_SUPER_MASK | GDK_META_MASK)) != 0,
                       (event->state & GDK_SHIFT_MASK) != 0,
                       (event->state & GDK_MOD1_MASK) != 0};
  std::string script = mouse_script(args);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(widget), script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return TRUE;
}

}  // namespace

std::string mouse_script(const MouseScriptArgs& a) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string x = std::to_string(a.x);
  std::string y = std::to_string(a.y);
  std::string script = "(function() {\n  var el = document.elementFromPoint(" + x + ", " + y + ");\n";
  script += "  var ev = new MouseEvent(\"" + std::string(a.type) + "\", {view: window, button: " + std::to_string(a.button) +
            ", buttons: " + std::to_string(a.buttons);
  for (const char* key : {"x", "clientX", "layerX", "pageX"}) script += std::string(", ") + key + ": " + x;
  for (const char* key : {"y", "clientY", "layerY", "pageY"}) script += std::string(", ") + key + ": " + y;
  script += ", screenX: window.screenX + " + x + ", screenY: window.screenY + " + y;
  script += ", bubbles: true, detail: " + std::to_string(a.detail) +
            ", cancelBubble: false, cancelable: true, composed: true, ctrlKey: " + flag(a.ctrl) +
            ", metaKey: " + flag(a.meta) + ", shiftKey: " + flag(a.shift) + ", altKey: " + flag(a.alt) + "});\n";
  script += "  el.dispatchEvent(ev);\n";
  if (std::string(a.type) == "mouseup")
    script += std::string("  if (!ev.defaultPrevented) window.history.") + (a.button == 3 ? "back" : "forward") + "();\n";
  return script + "})();";
}

void install_mouse_buttons(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), nullptr);
}

}  // namespace vamoli::webview
