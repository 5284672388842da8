// Navigation and response policies, page-load events, the scripts queued before the first commit,
// title changes and the end of the web process.
#include <webkit2/webkit2.h>

#include "webview-host/delegate_state.h"

namespace vamoli::webview {

namespace {

constexpr const char* kDelegateKey = "vamoli-delegates";

// The page URL for the load events: "" when there is none or it is not UTF-8.
std::string page_url(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !g_utf8_validate(uri, -1, nullptr)) return {};
  return uri;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) noexcept {
  auto* state = static_cast<DelegateState*>(data);
  try {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        // WebKitGTK has no should-download flag here: a link with a download attribute arrives as a
        // download of the context, where the download rules apply.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        bool allow = !state->handlers.navigation_handler || state->handlers.navigation_handler(uri ? uri : "");
        if (allow) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        bool showable =
            webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        if (showable || !state->handlers.download_started_handler) webkit_policy_decision_use(decision);
        else webkit_policy_decision_download(decision);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        return FALSE;  // WebKit goes on to "create", where the new-window rules apply
    }
  } catch (...) {
    webkit_policy_decision_ignore(decision);  // a handler that failed allows nothing
    return TRUE;
  }
  return FALSE;
}

void run_pending_scripts(WebKitWebView* view, DelegateState& state) {
  std::lock_guard lock(state.pending_mutex);
  if (!state.pending_scripts) return;
  for (const auto& script : *state.pending_scripts)
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  state.pending_scripts.reset();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  auto* state = static_cast<DelegateState*>(data);
  try {
    switch (event) {
      case WEBKIT_LOAD_STARTED: state->load_failed = false; break;
      case WEBKIT_LOAD_COMMITTED:
        if (state->handlers.page_load_handler) state->handlers.page_load_handler(PageLoadEvent::Started, page_url(view));
        run_pending_scripts(view, *state);
        break;
      case WEBKIT_LOAD_FINISHED:
        if (!state->load_failed && state->handlers.page_load_handler)
          state->handlers.page_load_handler(PageLoadEvent::Finished, page_url(view));
        state->load_failed = false;
        break;
      case WEBKIT_LOAD_REDIRECTED: break;
    }
  } catch (...) {
    // The framework's handlers report their own failures; nothing may unwind into WebKit.
  }
}

// Handled here: WebKitGTK's default would load an error page of its own, whose load would then
// report Started and Finished as if the failed page had arrived.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) noexcept {
  static_cast<DelegateState*>(data)->load_failed = true;
  return TRUE;
}

gboolean on_load_failed_tls(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) noexcept {
  static_cast<DelegateState*>(data)->load_failed = true;
  return FALSE;
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer data) noexcept {
  auto* state = static_cast<DelegateState*>(data);
  if (!state->handlers.title_changed_handler) return;
  const char* title = webkit_web_view_get_title(view);
  try {
    state->handlers.title_changed_handler(title != nullptr ? title : "");
  } catch (...) {
  }
}

void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) noexcept {
  auto* state = static_cast<DelegateState*>(data);
  try {
    if (state->handlers.process_terminated_handler) state->handlers.process_terminated_handler();
  } catch (...) {
  }
}

}  // namespace

std::shared_ptr<DelegateState> delegate_state(WebKitWebView* view) {
  auto* held = static_cast<std::shared_ptr<DelegateState>*>(g_object_get_data(G_OBJECT(view), kDelegateKey));
  return held != nullptr ? *held : nullptr;
}

void connect_delegates(WebKitWebView* view, std::shared_ptr<DelegateState> state) {
  DelegateState* raw = state.get();
  g_object_set_data_full(G_OBJECT(view), kDelegateKey, new std::shared_ptr<DelegateState>(std::move(state)),
                         +[](gpointer p) { delete static_cast<std::shared_ptr<DelegateState>*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), raw);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_tls), raw);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), raw);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), raw);
  connect_ui_delegate(view, raw);
  ensure_download_routing();
}

void disconnect_delegates(WebKitWebView* view) {
  auto state = delegate_state(view);
  if (!state) return;
  g_signal_handlers_disconnect_by_data(view, state.get());
  // Downloads still running hold the state; from now on they report to nobody.
  state->handlers = Delegates{};
}

}  // namespace vamoli::webview
