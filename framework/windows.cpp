/*
 * Builds windows and takes them apart again, keeping them in a map by label. Creation prepares the
 * GTK window, describes the webview with its handlers for messages and custom schemes, registers
 * the entry, and only then makes the view and connects the signals. Those handlers look the window
 * up by label on each call instead of keeping a pointer, so a call that comes late finds nothing.
 * Removal of a finished window goes through GTK's destroy signal, whichever side started it, and
 * closes the script queue before the object is freed.
 */
#include "framework/windows.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "framework/app.h"
#include "framework/asset_server.h"
#include "framework/runtime.h"
#include "framework/bridge.h"
#include "framework/drop_events.h"
#include "framework/events.h"
#include "framework/navigation_policy.h"
#include "webview-host/inner_web_view.h"

namespace vamoli::fw {

// Copied field by field: a setting added to both structs keeps WindowSpec's default until it is
// copied here too.
WindowSpec WindowSpec::from_config(const WindowConfig& c) {
  WindowSpec spec;
  spec.label = c.label;
  spec.url = c.url;
  spec.title = c.title;
  spec.width = c.width;
  spec.height = c.height;
  spec.min_width = c.min_width;
  spec.min_height = c.min_height;
  spec.center = c.center;
  spec.resizable = c.resizable;
  spec.decorations = c.decorations;
  spec.visible = c.visible;
  spec.focus = c.focus;
  spec.incognito = c.incognito;
  spec.drag_drop = c.drag_drop;
  return spec;
}

WebviewWindow::WebviewWindow(std::string label, GtkWindow* window) : m_label(std::move(label)), m_window(window) {}

WebviewWindow::~WebviewWindow() {
  // The view may outlive this object for a moment inside WebKit; its signals must not reach us.
  if (m_view) g_signal_handlers_disconnect_by_data(m_view->web_view(), this);
  // Removes the handlers registered with this object as their data. Those carrying a DestroyData
  // stay connected and free it with their closure. The GTK window must still exist at this point.
  g_signal_handlers_disconnect_by_data(m_window, this);
  // The timer's callback holds this object as a bare pointer and would run on freed memory.
  if (m_size_watch_source != 0) g_source_remove(m_size_watch_source);
}

void WebviewWindow::remove_listener(const std::string& event, std::uint64_t id) {
  auto it = m_listeners.find(event);
  if (it == m_listeners.end()) return;
  it->second.erase(id);
  // Dropping the empty set keeps the map to events that have a listener.
  if (it->second.empty()) m_listeners.erase(it);
}

std::vector<std::uint64_t> WebviewWindow::listeners_of(const std::string& event) const {
  auto it = m_listeners.find(event);
  if (it == m_listeners.end()) return {};
  // A copy in ascending id order, so listeners may come and go while the caller walks it.
  return {it->second.begin(), it->second.end()};
}

namespace {

// A minimum larger than the size asked for wins: the window shows its content fully.
std::pair<int, int> effective_size(const WindowSpec& spec) {
  // 800x600 with a minimum of 1000x500 gives 1000x600: each side is raised on its own.
  return {std::max(spec.width, spec.min_width), std::max(spec.height, spec.min_height)};
}

void apply_geometry(GtkWindow* window, const WindowSpec& spec) {
  gtk_window_set_title(window, spec.title.c_str());
  auto [width, height] = effective_size(spec);
  gtk_window_set_default_size(window, width, height);
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorations);
  gtk_window_set_focus_on_map(window, spec.focus);
  if (spec.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_widget_set_name(GTK_WIDGET(window), spec.label.c_str());
}

void apply_icon(GtkWindow* window, const AppContext& context) {
  // The pixels must be exactly 32 by 32 in RGBA, 4096 bytes, since the pixbuf below is built with
  // those fixed dimensions. Otherwise the window goes without this icon.
  if (context.window_icon_rgba.size() != 32 * 32 * 4) return;
  // The bytes are not copied: the context's pixels must outlive every use of the icon.
  GBytes* bytes = g_bytes_new_static(context.window_icon_rgba.data(), context.window_icon_rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}

webview::SchemeResponse plain_status(std::uint16_t status) {
  webview::SchemeResponse response;
  response.status = status;
  // The custom schemes are other origins to the page, which could not read the status without this
  // header.
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
  return response;
}

}  // namespace

Result<WebviewWindow*> WindowManager::create(const WindowSpec& spec) {
  // The label is the map's key; assigning over an entry would free a WebviewWindow whose GTK
  // window is still open.
  if (m_windows.contains(spec.label)) return Error{"a window with the label " + spec.label + " already exists"};
  GtkWidget* widget =
      m_application != nullptr ? gtk_application_window_new(m_application) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  apply_geometry(gtk_window, spec);
  apply_icon(gtk_window, m_app.context());

  auto window = std::make_unique<WebviewWindow>(spec.label, gtk_window);
  WebviewWindow* raw = window.get();
  // The queue is closed before the window goes, so the pointer is never used after that.
  window->m_queue = std::make_shared<PageQueue>([raw](const std::string& script) { raw->view().evaluate_script(script); });

  webview::WebViewAttributes attributes;
  attributes.id = spec.label;
  attributes.url = app_page_url(spec.url);
  attributes.incognito = spec.incognito;
  attributes.delegates = app_window_delegates();
  if (spec.drag_drop) attributes.drag_drop_handler = page_drag_drop_handler(*this, spec.label);
  attributes.initialization_scripts.push_back(
      {bridge_init_script(spec.label, m_app.context().page_config_json), true});
  // The label is captured by value because spec belongs to the caller and may be gone when a
  // message arrives.
  attributes.ipc_handler = [this, label = spec.label](const webview::IpcRequest& request) {
    if (WebviewWindow* w = find(label)) m_bridge.on_message(*w, request);
  };
  auto assets = std::make_shared<EmbeddedAssets>(m_app.context());
  attributes.custom_protocols.emplace_back(
      std::string(kAppScheme), [assets](const std::string&, webview::SchemeRequest request, webview::SchemeResponder responder) {
        // The path stays percent-encoded, and a URI that cannot be parsed is served as an empty
        // path. The string is copied before the GUri that owns it is released.
        GUri* uri = g_uri_parse(request.uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
        std::string path = uri != nullptr ? g_uri_get_path(uri) : "";
        if (uri != nullptr) g_uri_unref(uri);
        responder.respond(assets->serve(path, fresh_nonce()));
      });
  attributes.custom_protocols.emplace_back(
      std::string(kAssetScheme),
      [this](const std::string& id, webview::SchemeRequest request, webview::SchemeResponder responder) {
        // The id is the label set in the attributes above.
        WebviewWindow* w = find(id);
        if (w == nullptr) return;
        // Local files only for the application's own pages.
        if (!is_app_origin(w->view().url())) return responder.respond(plain_status(403));
        if (request.method == "OPTIONS") return responder.respond(asset_preflight());
        if (request.method != "GET" && request.method != "HEAD") return responder.respond(plain_status(405));
        // Media elements ask for byte ranges to seek.
        std::string range;
        // Header names compare without case; if the header is repeated, the last one wins.
        for (const auto& [name, value] : request.headers)
          if (g_ascii_strcasecmp(name.c_str(), "range") == 0) range = value;
        // A reduced copy is decoded and written on the first request: off the main thread.
        if (auto side = reduced_side_of(request.uri); side && m_app.asset_reducer()) {
          // The job takes its own copies of the URI, range and responder, since the request is
          // gone by the time it runs. It is given no window, because windows belong to the main
          // thread. The scope is passed by address and has to outlive the job.
          blocking_pool().submit([scope = &m_app.asset_scope(), reducer = m_app.asset_reducer(), uri = request.uri,
                                  side = *side, range, responder]() {
            responder.respond(serve_reduced_file(*scope, uri, side, reducer, range));
          });
          return;
        }
        responder.respond(serve_local_file(m_app.asset_scope(), request.uri, range));
      });
  attributes.custom_protocols.emplace_back(
      std::string(kIpcScheme),
      [this](const std::string& id, webview::SchemeRequest request, webview::SchemeResponder responder) {
        if (WebviewWindow* w = find(id)) m_bridge.on_binary_request(*w, std::move(request), std::move(responder));
      });

  // Registered before the first load, so the page's first messages find its window.
  m_windows[spec.label] = std::move(window);
  auto view = webview::InnerWebView::create(gtk_window, std::move(attributes));
  if (!view) {
    // The entry goes first, as its destructor still disconnects handlers from the GTK window. The
    // destroy signal is not connected yet, so nothing else would remove it.
    m_windows.erase(spec.label);
    gtk_widget_destroy(widget);
    return Error{view.error().message()};
  }
  raw->m_view = std::move(view.value());
  // One side is enough to set a minimum; a zero on the other leaves that side free, because
  // bounded takes the larger value.
  if (spec.min_width > 0 || spec.min_height > 0) raw->set_min_size(std::pair{spec.min_width, spec.min_height});
  // For a fixed window set_size adds the size request that holds it at this size. It also leaves a
  // pending size, which the configure handler connected next clears once the window reports it.
  if (!spec.resizable) raw->set_size(effective_size(spec).first, effective_size(spec).second);
  raw->track_pointer_and_size();

  struct DestroyData {
    WindowManager* manager;
    std::string label;
  };
  // The data holds the label, not the window, because on_destroyed frees the window while this
  // handler is still running.
  raw->m_destroy_signal = g_signal_connect_data(
      widget, "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) noexcept {
        auto* d = static_cast<DestroyData*>(data);
        d->manager->on_destroyed(d->label);
      }),
      new DestroyData{this, spec.label}, +[](gpointer data, GClosure*) { delete static_cast<DestroyData*>(data); },
      GConnectFlags{});
  // The title bar's close button, Alt+F4 and gtk_window_close all arrive here.
  g_signal_connect_data(
      widget, "delete-event",
      G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) noexcept -> gboolean {
        auto* d = static_cast<DestroyData*>(data);
        // An exception must not travel through GTK's C code. If the question fails, the window is
        // allowed to close.
        try {
          return d->manager->veto_close(d->label) ? TRUE : FALSE;
        } catch (...) {
          return FALSE;
        }
      }),
      new DestroyData{this, spec.label}, +[](gpointer data, GClosure*) { delete static_cast<DestroyData*>(data); },
      GConnectFlags{});
  // A new page starts without listeners: those of the page before it are gone with it, and so is
  // the work it started.
  g_signal_connect(raw->view().web_view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
                     // The signal also comes when a load starts, redirects or finishes. At the
                     // commit the new page replaces the old one; clearing at the finish would
                     // throw away listeners the new page had already added.
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     auto* window = static_cast<WebviewWindow*>(data);
                     window->clear_listeners();
                     window->queue()->next_page();
                   }),
                   raw);
  if (spec.visible) {
    // Comes last, so the window appears with its size, limits and handlers in place.
    gtk_widget_show_all(widget);
    if (spec.focus) gtk_window_present(gtk_window);
  }
  return raw;
}

WebviewWindow* WindowManager::find(const std::string& label) {
  auto it = m_windows.find(label);
  // An entry exists before its view does. It counts as not found until then, because callers go on
  // to use view(), which dereferences the pointer.
  return it != m_windows.end() && it->second->m_view ? it->second.get() : nullptr;
}

std::vector<WebviewWindow*> WindowManager::all() {
  std::vector<WebviewWindow*> out;
  for (auto& [label, window] : m_windows)
    if (window->m_view) out.push_back(window.get());
  return out;
}

std::vector<std::string> WindowManager::labels() {
  std::vector<std::string> out;
  for (WebviewWindow* window : all()) out.push_back(window->label());
  return out;
}

void WindowManager::destroy_all() {
  // Destroying a window erases its entry through on_destroyed, which would invalidate an iterator
  // over the map. The widgets are therefore collected first.
  std::vector<GtkWidget*> widgets;
  for (auto& [label, window] : m_windows) widgets.push_back(GTK_WIDGET(window->gtk_window()));
  for (auto* widget : widgets) gtk_widget_destroy(widget);
}

bool WindowManager::veto_close(const std::string& label) {
  WebviewWindow* window = find(label);
  // A page that does not listen could never answer, so its window closes at once. This covers a
  // page still loading, whose listeners were cleared at the commit.
  if (window == nullptr || window->listeners_of(std::string(kCloseRequestedEvent)).empty()) return false;
  emit_event(*this, label, std::string(kCloseRequestedEvent), Json(nullptr), "");
  return true;
}

void WindowManager::on_destroyed(const std::string& label) {
  auto it = m_windows.find(label);
  if (it == m_windows.end()) return;
  // Taken out of the map before it is freed, so that find no longer returns it while its
  // destructor runs.
  auto window = std::move(it->second);
  m_windows.erase(it);
  // The queue is shared and may outlive the window, while its callback holds the window as a bare
  // pointer.
  window->m_queue->close();
  // ~InnerWebView removes the registry entry before the view itself goes.
}

// The destroy handlers call back into this manager, so the windows must go while the map is still
// alive.
WindowManager::~WindowManager() { destroy_all(); }

}  // namespace vamoli::fw
