#include "webview-host/inner_web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <set>

#include "webview-host/delegate_state.h"
#include "webview-host/input.h"
#include "webview-host/main_thread.h"
#include "webview-host/view_state.h"
#include "webview-host/web_context.h"

namespace vamoli::webview {

const char* const kIpcScript =
    "Object.defineProperty(window, 'ipc', {\n"
    "  value: Object.freeze({postMessage: function(s) {window.webkit.messageHandlers.ipc.postMessage(s);}})\n"
    "});";

namespace {

constexpr const char* kStateKey = "vamoli-webview-state";
std::atomic<std::uint32_t> id_counter{1};

WebKitSettings* make_settings(const WebViewAttributes& a) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript_markup(settings, !a.javascript_disabled);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !a.autoplay);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, a.back_forward_navigation_gestures);
  // The application's own pages read images the user copied ("Colar") through the async clipboard
  // interface; without this WebKitGTK refuses every read that it cannot turn into a paste menu.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (a.user_agent) webkit_settings_set_user_agent(settings, a.user_agent->c_str());
  return settings;
}

}  // namespace

ViewState* view_state(WebKitWebView* view) {
  return static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

void attach_view_state(WebKitWebView* view, std::unique_ptr<ViewState> state) {
  g_object_set_data_full(G_OBJECT(view), kStateKey, state.release(),
                         +[](gpointer p) { delete static_cast<ViewState*>(p); });
}

struct InnerWebView::IpcState {
  WebKitWebView* view;
  IpcHandler handler;
};

namespace {

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) noexcept {
  auto* ipc = static_cast<InnerWebView::IpcState*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;  // only texts are messages
  char* text = jsc_value_to_string(value);
  std::string body = text != nullptr ? text : "";
  g_free(text);
  // The message carries no frame; the ipc script lives in the main frame only, so the sender is
  // the page shown.
  const char* uri = webkit_web_view_get_uri(ipc->view);
  if (uri == nullptr || !g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr) ||
      !g_uri_is_valid(uri, G_URI_FLAGS_NONE, nullptr))
    return;
  try {
    ipc->handler(IpcRequest{uri, std::move(body)});
  } catch (...) {
    // The framework answers the page itself; nothing may unwind into WebKit.
  }
}

}  // namespace

HostResult<std::unique_ptr<InnerWebView>> InnerWebView::create(GtkWindow* window, WebViewAttributes a) {
  if (!is_main_thread()) return WebViewError(WebViewError::Kind::NotMainThread);

  std::unique_ptr<InnerWebView> self(new InnerWebView());
  self->m_id = a.id ? *a.id : std::to_string(id_counter++);

  // Custom schemes: one registration per scheme on the shared context; the handlers are ours.
  std::vector<SchemeEntry> handlers;
  std::set<std::string> seen;
  for (auto& [scheme, handler] : a.custom_protocols) {
    if (!seen.insert(scheme).second) return WebViewError(WebViewError::Kind::DuplicateCustomProtocol, scheme);
    if (!ensure_scheme(scheme)) return WebViewError(WebViewError::Kind::UrlSchemeRegisterError, scheme);
    handlers.push_back({scheme, std::make_shared<const SchemeHandler>(std::move(handler))});
  }
  registry::store(self->m_id, std::move(handlers));

  auto* manager = webkit_user_content_manager_new();
  WebKitSettings* settings = make_settings(a);
  self->m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", shared_web_context(), "user-content-manager", manager, "settings", settings,
      "is-ephemeral", a.incognito ? TRUE : FALSE, "is-controlled-by-automation", automation_enabled() ? TRUE : FALSE,
      nullptr)));
  g_object_unref(settings);
  self->m_content_manager = manager;  // our reference from webkit_user_content_manager_new
  auto state = std::make_unique<ViewState>();
  state->id = self->m_id;
  attach_view_state(self->m_view, std::move(state));
  install_drag_drop(self->m_view, std::move(a.drag_drop_handler));
  install_mouse_buttons(self->m_view);

  if (a.background_color) {
    GdkRGBA rgba{a.background_color->r / 255.0, a.background_color->g / 255.0, a.background_color->b / 255.0,
                 a.background_color->a / 255.0};
    webkit_web_view_set_background_color(self->m_view, &rgba);
  }

  if (a.ipc_handler) {
    self->m_ipc = std::make_unique<IpcState>(IpcState{self->m_view, std::move(a.ipc_handler)});
    self->m_ipc_signal = g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_script_message),
                                          self->m_ipc.get());
    webkit_user_content_manager_register_script_message_handler(manager, "ipc");
  }

  auto add_script = [manager](const std::string& source, bool main_frame_only) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  add_script(kIpcScript, true);
  for (const auto& script : a.initialization_scripts) add_script(script.source, script.main_frame_only);

  // Before the first load, so that its commit runs the scripts queued until then.
  self->m_delegates = std::make_shared<DelegateState>();
  self->m_delegates->handlers = std::move(a.delegates);
  connect_delegates(self->m_view, self->m_delegates);

  if (a.url) self->load_url_with_headers(*a.url, a.headers);
  else if (a.html) webkit_web_view_load_html(self->m_view, a.html->c_str(), nullptr);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->m_view));
  if (a.visible) gtk_widget_show(GTK_WIDGET(self->m_view));
  gtk_widget_grab_focus(GTK_WIDGET(self->m_view));
  if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(window);
  return self;
}

InnerWebView::~InnerWebView() {
  // A construction that failed before the view existed registered nothing, and must not remove
  // the entry of a live webview with the same id.
  if (m_view == nullptr) return;
  // The registry entry goes first: from here on every scheme task of this webview is dead.
  registry::remove(m_id);
  if (ViewState* state = view_state(m_view)) state->tokens->clear();
  auto* manager = static_cast<WebKitUserContentManager*>(m_content_manager);
  if (m_ipc) {
    g_signal_handler_disconnect(manager, m_ipc_signal);
    webkit_user_content_manager_unregister_script_message_handler(manager, "ipc");
  }
  disconnect_delegates(m_view);
  // Keeps the view findable as ours for tasks that WebKit still reports, but without handlers.
  gtk_widget_destroy(GTK_WIDGET(m_view));
  g_object_unref(m_view);
  g_object_unref(manager);
}

GtkWindow* InnerWebView::window() const {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(m_view));
  return top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

bool InnerWebView::reparent(GtkWindow* window) {
  if (gtk_bin_get_child(GTK_BIN(window)) != nullptr) return false;
  GtkWidget* widget = GTK_WIDGET(m_view);
  if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
  gtk_container_add(GTK_CONTAINER(window), widget);
  return true;
}

std::string InnerWebView::url() const {
  const char* uri = webkit_web_view_get_uri(m_view);
  return uri != nullptr ? uri : "";
}

bool InnerWebView::play_file_drop(const std::vector<std::string>& paths, int x, int y) {
  return webview::play_file_drop(m_view, paths, x, y);
}

}  // namespace vamoli::webview
