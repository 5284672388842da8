#include "framework/plugins/core.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/events.h"
#include "framework/text.h"
#include "framework/windows.h"
#include "webview-host/inner_web_view.h"

namespace vamoli::fw::plugins {

namespace {

const Json& args_of(const InvokeRequest& request) {
  static const Json empty = Json::object();
  if (const Json* json = std::get_if<Json>(&request.payload)) return *json;
  return empty;
}

Error bad_arg(const InvokeRequest& request, std::string_view key, std::string_view why) {
  return Error{fill("invalid args `{}` for command `{}`: {}", {key, request.command, why})};
}

Result<std::string> string_arg(const InvokeRequest& request, std::string_view key) {
  const Json& args = args_of(request);
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return bad_arg(request, key, "missing required key");
  if (!it->is_string()) return bad_arg(request, key, "expected a string");
  return it->get<std::string>();
}

Result<std::uint64_t> id_arg(const InvokeRequest& request, std::string_view key) {
  const Json& args = args_of(request);
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return bad_arg(request, key, "missing required key");
  if (!it->is_number_unsigned()) return bad_arg(request, key, "expected a non-negative integer");
  return it->get<std::uint64_t>();
}

Json payload_arg(const InvokeRequest& request) {
  const Json& args = args_of(request);
  auto it = args.find("payload");
  return it != args.end() ? *it : Json(nullptr);
}

void answer(InvokeRequest& request, Result<Json> result) {
  if (result) request.responder->resolve(std::move(*result));
  else request.responder->reject(std::move(result).error().message);
}

Result<Json> listen(InvokeRequest& request, AppHandle& app) {
  auto event = string_arg(request, "event");
  if (!event) return Error{event.error()};
  if (auto ok = check_event_name(*event); !ok) return Error{ok.error()};
  auto id = id_arg(request, "handler");
  if (!id) return Error{id.error()};
  WebviewWindow* window = request.window_label ? app.windows().find(*request.window_label) : nullptr;
  if (window == nullptr) return Error{"current webview is not a WebviewWindow"};
  window->add_listener(*event, *id);
  return Json(*id);
}

Result<Json> unlisten(InvokeRequest& request, AppHandle& app) {
  auto event = string_arg(request, "event");
  if (!event) return Error{event.error()};
  auto id = id_arg(request, "eventId");
  if (!id) return Error{id.error()};
  if (WebviewWindow* window = request.window_label ? app.windows().find(*request.window_label) : nullptr)
    window->remove_listener(*event, *id);
  return Json(nullptr);
}

Result<Json> emit(InvokeRequest& request, AppHandle& app, bool to_target) {
  std::optional<std::string> target;
  if (to_target) {
    auto label = string_arg(request, "target");
    if (!label) return Error{label.error()};
    target = std::move(*label);
  }
  auto event = string_arg(request, "event");
  if (!event) return Error{event.error()};
  if (auto ok = check_event_name(*event); !ok) return Error{ok.error()};
  emit_event(app.windows(), target, *event, payload_arg(request), request.window_label.value_or(""));
  return Json(nullptr);
}

// The window that a window command acts on.
Result<WebviewWindow*> target_window(InvokeRequest& request, AppHandle& app) {
  const Json& args = args_of(request);
  std::optional<std::string> label = request.window_label;
  if (auto it = args.find("label"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) return bad_arg(request, "label", "expected a string");
    label = it->get<std::string>();
  }
  WebviewWindow* window = label ? app.windows().find(*label) : nullptr;
  if (window == nullptr) return Error{label ? fill("window not found: {}", {*label}) : "current webview is not a WebviewWindow"};
  return window;
}

using WindowOp = Result<Json> (*)(InvokeRequest&, WebviewWindow&);

PluginCommandFn window_command(WindowOp op) {
  return [op](InvokeRequest& request, AppHandle& app) {
    auto window = target_window(request, app);
    if (!window) return answer(request, Error{window.error()});
    answer(request, op(request, **window));
  };
}

Json size_json(int width, int height, int scale) {
  return Json{{"width", width * scale}, {"height", height * scale}};
}

}  // namespace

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
  plugin.commands["title"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    const char* title = gtk_window_get_title(w.gtk_window());
    return Json(title != nullptr ? title : "");
  });
  plugin.commands["set_title"] = window_command([](InvokeRequest& r, WebviewWindow& w) -> Result<Json> {
    auto value = string_arg(r, "value");
    if (!value) return Error{value.error()};
    gtk_window_set_title(w.gtk_window(), value->c_str());
    return Json(nullptr);
  });
  plugin.commands["inner_size"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    GtkWidget* view = GTK_WIDGET(w.view().web_view());
    return size_json(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                     gtk_widget_get_scale_factor(view));
  });
  plugin.commands["outer_size"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    int width = 0, height = 0;
    gtk_window_get_size(w.gtk_window(), &width, &height);
    return size_json(width, height, gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())));
  });
  plugin.commands["scale_factor"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    return Json(static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window()))));
  });
  plugin.commands["is_resizable"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    return Json(static_cast<bool>(gtk_window_get_resizable(w.gtk_window())));
  });
  plugin.commands["center"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    int width = 0, height = 0;
    gtk_window_get_size(w.gtk_window(), &width, &height);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.gtk_window()));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
    GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                                : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) return Json(nullptr);
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(w.gtk_window(), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    return Json(nullptr);
  });
  plugin.commands["minimize"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    gtk_window_iconify(w.gtk_window());
    return Json(nullptr);
  });
  plugin.commands["set_focus"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    gtk_window_present(w.gtk_window());
    return Json(nullptr);
  });
  plugin.commands["close"] = window_command([](InvokeRequest&, WebviewWindow& w) -> Result<Json> {
    // After the answer has been queued: closing now would drop it with the window.
    GtkWindow* gtk_window = w.gtk_window();
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          gtk_window_close(GTK_WINDOW(data));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(gtk_window), g_object_unref);
    return Json(nullptr);
  });
  return plugin;
}

}  // namespace vamoli::fw::plugins
