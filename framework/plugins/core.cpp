/*
 * Builds the event and window plugins, each a table from command name to a function that answers
 * the call. Event commands check their arguments and then add or remove a listener on the calling
 * window, or emit to the windows. Most window commands are small operations behind a shared
 * wrapper, which finds the window, runs the operation and answers with its result. Errors travel
 * as return values and become a rejection in one place, so the operations never touch the
 * responder. The handlers call GTK directly and so must run on its main thread.
 */
#include "framework/plugins/core.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/events.h"
#include "framework/plugins/args.h"
#include "framework/text.h"
#include "framework/windows.h"
#include "webview-host/inner_web_view.h"

namespace vamoli::fw::plugins {

namespace {

// Each handler must reach this once on every path, or the page's call stays unanswered;
// get_all_windows resolves by itself instead.
void answer(InvokeRequest& request, Result<Json> result) {
  if (result) request.responder->resolve(std::move(*result));
  else request.responder->reject(std::move(result).error().message);
}

// Null both when the call carries no window label and when no window has that label.
WebviewWindow* calling_window(InvokeRequest& request, AppHandle& app) {
  return request.window_label ? app.windows().find(*request.window_label) : nullptr;
}

// The page chooses the handler number and gets the same number back, which it later passes to
// unlisten as eventId. All arguments are checked before the window is touched, so a refused call
// registers nothing.
Result<Json> listen(InvokeRequest& request, AppHandle& app) {
  const Json& args = args_of(request);
  auto event = string_arg(args, "listen", "event");
  if (!event) return Error{event.error()};
  if (auto ok = check_event_name(*event); !ok) return Error{ok.error()};
  auto id = id_arg(args, "listen", "handler");
  if (!id) return Error{id.error()};
  WebviewWindow* window = calling_window(request, app);
  if (window == nullptr) return Error{"current webview is not a WebviewWindow"};
  window->add_listener(*event, *id);
  return Json(*id);
}

Result<Json> unlisten(InvokeRequest& request, AppHandle& app) {
  const Json& args = args_of(request);
  auto event = string_arg(args, "unlisten", "event");
  if (!event) return Error{event.error()};
  auto id = id_arg(args, "unlisten", "eventId");
  if (!id) return Error{id.error()};
  // A caller without a window is no error here, unlike in listen: there is nothing to remove, and
  // the call still succeeds.
  if (WebviewWindow* window = calling_window(request, app)) window->remove_listener(*event, *id);
  return Json(nullptr);
}

Result<Json> emit(InvokeRequest& request, AppHandle& app, bool to_target) {
  const Json& args = args_of(request);
  // Only for the error texts, so that they name the command the page really called.
  const char* command = to_target ? "emit_to" : "emit";
  std::optional<std::string> target;
  if (to_target) {
    auto label = string_arg(args, command, "target");
    if (!label) return Error{label.error()};
    target = std::move(*label);
  }
  auto event = string_arg(args, command, "event");
  if (!event) return Error{event.error()};
  if (auto ok = check_event_name(*event); !ok) return Error{ok.error()};
  // The event key was read above, so args is known to be an object. An absent payload is sent as
  // null, the same as an explicit one.
  auto payload = args.find("payload");
  // For a plain emit the target is still empty here. The last argument is the caller's label, or
  // an empty string when the caller has no window.
  emit_event(app.windows(), target, *event, payload != args.end() ? *payload : Json(nullptr),
             request.window_label.value_or(""));
  return Json(nullptr);
}

// The window that a window command acts on: the one named by "label", else the caller's.
Result<WebviewWindow*> target_window(InvokeRequest& request, AppHandle& app, std::string_view command) {
  auto named = opt_string_arg(args_of(request), command, "label");
  if (!named) return Error{named.error()};
  // A label that names no window is an error and does not fall back to the caller's window, so a
  // command meant for a closed window cannot hit the wrong one.
  std::optional<std::string> label = *named ? *named : request.window_label;
  WebviewWindow* window = label ? app.windows().find(*label) : nullptr;
  if (window == nullptr) return Error{label ? fill("window not found: {}", {*label}) : "current webview is not a WebviewWindow"};
  return window;
}

using WindowOp = Result<Json> (*)(const Json& args, WebviewWindow& window);

// Registers op under command. The handler keeps the bare pointer to the name, so command must
// outlive the plugin, as a string literal does. Operations are plain function pointers, so the
// lambdas passed in cannot capture anything.
void add(Plugin& plugin, const char* command, WindowOp op) {
  plugin.commands[command] = [op, command](InvokeRequest& request, AppHandle& app) {
    auto window = target_window(request, app, command);
    if (!window) return answer(request, Error{window.error()});
    answer(request, op(args_of(request), **window));
  };
}

// GTK measures in logical pixels and the page is given physical ones: 800 by 600 at scale 2 is
// reported as 1600 by 1200.
Json physical_size(int width, int height, int scale) {
  return Json{{"width", width * scale}, {"height", height * scale}};
}

// A GTK window has no GDK window until it is realized; until then no state flag is set, and
// is_minimized answers false.
GdkWindowState state_of(WebviewWindow& w) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  return gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState{};
}

void add_queries(Plugin& plugin) {
  add(plugin, "title", [](const Json&, WebviewWindow& w) -> Result<Json> {
    const char* title = gtk_window_get_title(w.gtk_window());
    return Json(title != nullptr ? title : "");
  });
  add(plugin, "inner_size", [](const Json&, WebviewWindow& w) -> Result<Json> {
    // Measures the web view itself, so other widgets in the window do not count; outer_size asks
    // the GTK window instead.
    GtkWidget* view = GTK_WIDGET(w.view().web_view());
    return physical_size(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                         gtk_widget_get_scale_factor(view));
  });
  add(plugin, "outer_size", [](const Json&, WebviewWindow& w) -> Result<Json> {
    int width = 0, height = 0;
    gtk_window_get_size(w.gtk_window(), &width, &height);
    return physical_size(width, height, gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())));
  });
  add(plugin, "scale_factor", [](const Json&, WebviewWindow& w) -> Result<Json> {
    // GTK's scale factor is a whole number; it is converted so that the page's JSON carries a
    // floating-point value.
    return Json(static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window()))));
  });
  add(plugin, "is_resizable", [](const Json&, WebviewWindow& w) -> Result<Json> {
    return Json(static_cast<bool>(gtk_window_get_resizable(w.gtk_window())));
  });
  add(plugin, "is_maximized", [](const Json&, WebviewWindow& w) -> Result<Json> {
    return Json(static_cast<bool>(gtk_window_is_maximized(w.gtk_window())));
  });
  add(plugin, "is_minimized", [](const Json&, WebviewWindow& w) -> Result<Json> {
    return Json((state_of(w) & GDK_WINDOW_STATE_ICONIFIED) != 0);
  });
  add(plugin, "is_decorated", [](const Json&, WebviewWindow& w) -> Result<Json> {
    return Json(static_cast<bool>(gtk_window_get_decorated(w.gtk_window())));
  });
  add(plugin, "is_focused", [](const Json&, WebviewWindow& w) -> Result<Json> {
    return Json(static_cast<bool>(gtk_window_is_active(w.gtk_window())));
  });
}

void add_geometry(Plugin& plugin) {
  // Takes logical pixels, whereas the size queries report physical ones, so at scale 2 an
  // inner_size width of 1600 corresponds to 800 here. Both numbers are read before the window
  // changes, so a bad height does not leave a new width behind.
  add(plugin, "set_size", [](const Json& args, WebviewWindow& w) -> Result<Json> {
    auto width = size_arg(args, "set_size", "width");
    if (!width) return Error{width.error()};
    auto height = size_arg(args, "set_size", "height");
    if (!height) return Error{height.error()};
    w.set_size(*width, *height);
    return Json(nullptr);
  });
  add(plugin, "set_min_size", [](const Json& args, WebviewWindow& w) -> Result<Json> {
    // {value: null} clears the minimum.
    if (auto value = args.find("value"); value != args.end() && value->is_null() && !args.contains("width")) {
      w.set_min_size(std::nullopt);
      return Json(nullptr);
    }
    // Reached also when value is absent, so an empty object is refused for its missing width
    // rather than taken as a request to clear the minimum.
    auto width = size_arg(args, "set_min_size", "width");
    if (!width) return Error{width.error()};
    auto height = size_arg(args, "set_min_size", "height");
    if (!height) return Error{height.error()};
    w.set_min_size(std::pair{*width, *height});
    return Json(nullptr);
  });
  add(plugin, "set_resizable", [](const Json& args, WebviewWindow& w) -> Result<Json> {
    auto value = bool_arg(args, "set_resizable", "value");
    if (!value) return Error{value.error()};
    w.set_resizable(*value);
    return Json(nullptr);
  });
  add(plugin, "center", [](const Json&, WebviewWindow& w) -> Result<Json> {
    w.center();
    return Json(nullptr);
  });
}

void add_changes(Plugin& plugin) {
  add(plugin, "set_title", [](const Json& args, WebviewWindow& w) -> Result<Json> {
    auto value = string_arg(args, "set_title", "value");
    if (!value) return Error{value.error()};
    // GTK keeps its own copy of the title, so the string may go away after the call.
    gtk_window_set_title(w.gtk_window(), value->c_str());
    return Json(nullptr);
  });
  add(plugin, "minimize", [](const Json&, WebviewWindow& w) -> Result<Json> {
    gtk_window_iconify(w.gtk_window());
    return Json(nullptr);
  });
  // This only asks the window manager for the change, so is_maximized may still give the old state
  // right after the answer. The same holds for unmaximize and minimize.
  add(plugin, "maximize", [](const Json&, WebviewWindow& w) -> Result<Json> {
    gtk_window_maximize(w.gtk_window());
    return Json(nullptr);
  });
  add(plugin, "unmaximize", [](const Json&, WebviewWindow& w) -> Result<Json> {
    gtk_window_unmaximize(w.gtk_window());
    return Json(nullptr);
  });
  add(plugin, "toggle_maximize", [](const Json&, WebviewWindow& w) -> Result<Json> {
    if (gtk_window_is_maximized(w.gtk_window())) gtk_window_unmaximize(w.gtk_window());
    else gtk_window_maximize(w.gtk_window());
    return Json(nullptr);
  });
  add(plugin, "set_focus", [](const Json&, WebviewWindow& w) -> Result<Json> {
    // Presenting also raises the window and brings it back if it was minimized, beyond giving it
    // the focus.
    gtk_window_present(w.gtk_window());
    return Json(nullptr);
  });
  add(plugin, "start_dragging", [](const Json&, WebviewWindow& w) -> Result<Json> {
    if (!w.start_dragging()) return Error{"no mouse button is held in the window"};
    return Json(nullptr);
  });
  add(plugin, "close", [](const Json&, WebviewWindow& w) -> Result<Json> {
    // After the answer has been queued: closing now would drop it with the window. The close
    // goes through delete-event, where a page that listens may keep its window.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          // The idle source holds its own reference to the window, so data stays valid even if the
          // window is destroyed before this runs. Returning G_SOURCE_REMOVE makes it run once, and
          // g_object_unref then drops the reference.
          gtk_window_close(GTK_WINDOW(data));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(w.gtk_window()), g_object_unref);
    return Json(nullptr);
  });
  add(plugin, "destroy", [](const Json&, WebviewWindow& w) -> Result<Json> {
    w.destroy_later();
    return Json(nullptr);
  });
}

}  // namespace

// These commands bypass the window wrapper because they act for the caller and take no label. emit
// and emit_to share one function, where the flag decides whether a target is required.
Plugin event() {
  Plugin plugin{"event", {}};
  plugin.commands["listen"] = [](InvokeRequest& r, AppHandle& app) { answer(r, listen(r, app)); };
  plugin.commands["unlisten"] = [](InvokeRequest& r, AppHandle& app) { answer(r, unlisten(r, app)); };
  plugin.commands["emit"] = [](InvokeRequest& r, AppHandle& app) { answer(r, emit(r, app, false)); };
  plugin.commands["emit_to"] = [](InvokeRequest& r, AppHandle& app) { answer(r, emit(r, app, true)); };
  return plugin;
}

Plugin window() {
  Plugin plugin{"window", {}};
  // The three groups fill the same table, so a command name used twice would silently replace the
  // earlier entry.
  add_queries(plugin);
  add_geometry(plugin);
  add_changes(plugin);
  // Registered directly because it concerns no single window, so it also answers a caller that has
  // none.
  plugin.commands["get_all_windows"] = [](InvokeRequest& request, AppHandle& app) {
    request.responder->resolve(Json(app.windows().labels()));
  };
  return plugin;
}

}  // namespace vamoli::fw::plugins
