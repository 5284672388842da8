// What a page asks of the user interface: file choosers, camera and microphone, and new windows.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "webview-host/delegate_state.h"

namespace vamoli::webview {

namespace {

// --- File chooser -----------------------------------------------------------------------------

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  GSList* files = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (files == nullptr) {
    webkit_file_chooser_request_cancel(request);
  } else {
    std::vector<const gchar*> paths;
    for (GSList* f = files; f != nullptr; f = f->next) paths.push_back(static_cast<const gchar*>(f->data));
    paths.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, paths.data());
    g_slist_free_full(files, g_free);
  }
  g_object_unref(request);
  g_object_unref(dialog);
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) noexcept {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), webkit_file_chooser_request_get_select_multiple(request));
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filter);
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

// --- Permissions ------------------------------------------------------------------------------

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) noexcept {
  // The application's screens never use the camera or the microphone, and WebKitGTK has no prompt
  // of its own: a page asking for them is refused.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  return FALSE;
}

// --- New windows ------------------------------------------------------------------------------

// A window asked for by a page, from "create" until the handler has decided at "ready-to-show",
// when WebKit has filled in the window features. Navigations of the new view wait until then, so a
// refused window never loads anything.
struct PendingWindow {
  std::shared_ptr<DelegateState> state;
  WebKitWebView* opener;
  WebKitWebView* view;  // our reference until the decision
  std::string url;
  bool decided = false;
  std::vector<WebKitPolicyDecision*> held;
};

void release_held(PendingWindow& pending, bool allow) {
  for (WebKitPolicyDecision* decision : pending.held) {
    if (allow) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
  }
  pending.held.clear();
}

gboolean on_popup_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                         gpointer data) noexcept {
  auto* pending = static_cast<PendingWindow*>(data);
  if (pending->decided || type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  pending->held.push_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
  return TRUE;
}

NewWindowFeatures features_of(const PendingWindow& pending) {
  NewWindowFeatures features;
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(pending.view);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(properties, &geometry);
  // WebKitGTK reports features that were not given as 0.
  if (geometry.width > 0 && geometry.height > 0) features.size = NewWindowFeatures::Size{double(geometry.width), double(geometry.height)};
  if (geometry.x != 0 || geometry.y != 0) features.position = NewWindowFeatures::Position{double(geometry.x), double(geometry.y)};
  features.resizable = webkit_window_properties_get_resizable(properties) != FALSE;
  features.opener = pending.opener;
  features.web_view = pending.view;
  return features;
}

void open_popup_window(PendingWindow& pending, const NewWindowFeatures& features) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* opener_top = gtk_widget_get_toplevel(GTK_WIDGET(pending.opener));
  int x = 0, y = 0, width = 640, height = 480;
  if (GTK_IS_WINDOW(opener_top)) {
    gtk_window_get_position(GTK_WINDOW(opener_top), &x, &y);
    gtk_window_get_size(GTK_WINDOW(opener_top), &width, &height);
  }
  if (features.size) {
    width = static_cast<int>(features.size->width);
    height = static_cast<int>(features.size->height);
  }
  if (features.position) {
    // X11 measures from the top left already; no flip of the vertical axis.
    x = static_cast<int>(features.position->x);
    y = static_cast<int>(features.position->y);
  }
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_window_set_resizable(GTK_WINDOW(window), features.resizable.value_or(true));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(pending.view));

  DelegateState* state = pending.state.get();
  state->popup_windows.push_back({window, pending.view});
  // A closed pop-up leaves the list; the others keep their order.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) noexcept {
                     auto& list = static_cast<DelegateState*>(data)->popup_windows;
                     std::erase_if(list, [w](const PopupWindow& p) { return p.window == w; });
                   }),
                   state);
  g_signal_connect(pending.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) noexcept {
                     gtk_widget_destroy(GTK_WIDGET(w));
                   }),
                   window);
  gtk_widget_show_all(window);
}

void on_ready_to_show(WebKitWebView* view, gpointer data) noexcept {
  auto* pending = static_cast<PendingWindow*>(data);
  if (pending->decided) return;
  pending->decided = true;  // later navigations of the view pass as usual
  NewWindowResponse response = NewWindowResponse::Deny;
  NewWindowFeatures features = features_of(*pending);
  try {
    if (pending->state->handlers.new_window_handler)
      response = pending->state->handlers.new_window_handler(pending->url, features);
  } catch (...) {
    response = NewWindowResponse::Deny;
  }
  release_held(*pending, response != NewWindowResponse::Deny);
  if (response == NewWindowResponse::Allow) open_popup_window(*pending, features);
  if (response == NewWindowResponse::Deny) gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);  // may free pending with the view's handlers: nothing of it is used after this
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) noexcept {
  auto* raw = static_cast<DelegateState*>(data);
  if (!raw->handlers.new_window_handler) return nullptr;
  auto state = delegate_state(opener);
  if (!state) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A plain view in the opener's web process: none of the host's channels, schemes or delegates.
  auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_related_view(opener)));
  auto* pending = new PendingWindow{std::move(state), opener, view, uri != nullptr ? uri : "", false, {}};
  g_signal_connect_data(view, "ready-to-show", G_CALLBACK(on_ready_to_show), pending,
                        +[](gpointer p, GClosure*) {
                          auto* pending = static_cast<PendingWindow*>(p);
                          release_held(*pending, false);
                          delete pending;
                        },
                        GConnectFlags{});
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_popup_policy), pending);
  return GTK_WIDGET(view);
}

}  // namespace

void connect_ui_delegate(WebKitWebView* view, DelegateState* state) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), state);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), state);
  g_signal_connect(view, "create", G_CALLBACK(on_create), state);
}

}  // namespace vamoli::webview
