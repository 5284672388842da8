// What the framework does with a webview once it exists: scripts, loads, focus, printing, frame,
// website data and cookies. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview-host/delegate_state.h"
#include "webview-host/inner_web_view.h"

namespace vamoli::webview {

namespace {

std::string script_result_text(JSCValue* value) {
  if (value == nullptr || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return {};
  char* json = jsc_value_to_json(value, 0);
  std::string text = json != nullptr ? json : "";  // a value JSON cannot write (a function) gives ""
  g_free(json);
  return text;
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<InnerWebView::ScriptCallback> callback(static_cast<InnerWebView::ScriptCallback*>(data));
  // A script that threw answers like one without a result.
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  std::string text = script_result_text(value);
  if (value != nullptr) g_object_unref(value);
  try {
    (*callback)(text);
  } catch (...) {
  }
}

// A header value of a load request keeps only tabs and visible ASCII; anything else is sent empty.
std::string load_header_value(const std::string& value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 32 || c > 126)) return {};
  return value;
}

// Waits on the main thread for a completion that the main loop itself delivers: 500 tries of a
// 2 ms wait, each followed by one turn of the loop.
HostResult<std::monostate> wait_for_completion(const std::shared_ptr<bool>& done) {
  for (int tries = 0; tries < 500; ++tries) {
    if (*done) return std::monostate{};
    g_usleep(2000);
    if (*done) return std::monostate{};
    g_main_context_iteration(nullptr, FALSE);
  }
  if (*done) return std::monostate{};
  return WebViewError(WebViewError::Kind::Io, "timed out waiting for cookies response");
}

WebKitCookieManager* cookie_manager(WebKitWebView* view) {
  return webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(view));
}

struct CookieCall {
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  std::shared_ptr<std::vector<Cookie>> list = std::make_shared<std::vector<Cookie>>();
};

enum class CookieChange { Set, Delete };

HostResult<std::monostate> change_cookie(WebKitWebView* view, const Cookie& cookie, CookieChange change) {
  auto built = build_cookie(cookie);
  if (!built) return built.error();
  SoupCookie* soup = built.value();
  auto* done = new std::shared_ptr<bool>(std::make_shared<bool>(false));
  auto waiting = *done;
  auto finish = +[](GObject* manager, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
    // The outcome is not reported: a completion that arrives counts as done.
    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
    **flag = true;
  };
  auto finish_delete = +[](GObject* manager, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
    webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
    **flag = true;
  };
  if (change == CookieChange::Set) webkit_cookie_manager_add_cookie(cookie_manager(view), soup, nullptr, finish, done);
  else webkit_cookie_manager_delete_cookie(cookie_manager(view), soup, nullptr, finish_delete, done);
  soup_cookie_free(soup);
  return wait_for_completion(waiting);
}

}  // namespace

void InnerWebView::evaluate_script(const std::string& script, ScriptCallback callback) {
  if (m_delegates) {
    std::lock_guard lock(m_delegates->pending_mutex);
    if (m_delegates->pending_scripts) {
      // Before the first commit there is no page to run in; a callback given now is never called.
      m_delegates->pending_scripts->push_back(script);
      return;
    }
  }
  if (!callback) {
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return;
  }
  webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_script_done, new ScriptCallback(std::move(callback)));
}

void InnerWebView::load_url_with_headers(const std::string& url, const std::optional<HeaderList>& headers) {
  WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
  if (SoupMessageHeaders* fields = webkit_uri_request_get_http_headers(request); fields != nullptr && headers)
    for (const auto& [name, value] : *headers) soup_message_headers_append(fields, name.c_str(), load_header_value(value).c_str());
  webkit_web_view_load_request(m_view, request);
  g_object_unref(request);
}

void InnerWebView::reload() { webkit_web_view_reload(m_view); }

void InnerWebView::focus() { gtk_widget_grab_focus(GTK_WIDGET(m_view)); }

void InnerWebView::print() {
  // One page setup for the whole application, as the print settings are shared: no margins.
  static GtkPageSetup* setup = [] {
    GtkPageSetup* s = gtk_page_setup_new();
    gtk_page_setup_set_top_margin(s, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(s, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(s, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(s, 0, GTK_UNIT_POINTS);
    return s;
  }();
  WebKitPrintOperation* operation = webkit_print_operation_new(m_view);
  webkit_print_operation_set_page_setup(operation, setup);
  webkit_print_operation_run_dialog(operation, window());
  g_object_unref(operation);
}

Rect InnerWebView::bounds() const {
  GtkAllocation a{};
  gtk_widget_get_allocation(GTK_WIDGET(m_view), &a);
  // GTK measures from the parent's top left already, in logical pixels.
  return Rect{double(a.x), double(a.y), double(a.width), double(a.height)};
}

void InnerWebView::set_bounds(const Rect&) {
  // The webview fills its window and follows it; its frame is not set on its own.
}

void InnerWebView::clear_all_browsing_data() {
  webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(m_view), WEBKIT_WEBSITE_DATA_ALL, 0,
                                    nullptr, nullptr, nullptr);
}

HostResult<std::monostate> InnerWebView::set_cookie(const Cookie& cookie) {
  return change_cookie(m_view, cookie, CookieChange::Set);
}

HostResult<std::monostate> InnerWebView::delete_cookie(const Cookie& cookie) {
  return change_cookie(m_view, cookie, CookieChange::Delete);
}

HostResult<std::vector<Cookie>> InnerWebView::cookies() {
  auto* call = new CookieCall();
  CookieCall waiting = *call;
  webkit_cookie_manager_get_all_cookies(
      cookie_manager(m_view), nullptr,
      +[](GObject* manager, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<CookieCall> call(static_cast<CookieCall*>(data));
        GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
        try {
          for (GList* l = list; l != nullptr; l = l->next) call->list->push_back(cookie_record(static_cast<SoupCookie*>(l->data)));
        } catch (...) {
          call->list->clear();
        }
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        *call->done = true;
      },
      call);
  auto waited = wait_for_completion(waiting.done);
  if (!waited) return waited.error();
  return std::move(*waiting.list);
}

HostResult<std::vector<Cookie>> InnerWebView::cookies_for_url(const std::string& url) {
  // The URL is checked first: a text that is not a URL never waits for the store.
  if (auto parsed = cookies_matching_url({}, url); !parsed) return parsed.error();
  auto all = cookies();
  if (!all) return all.error();
  return cookies_matching_url(std::move(all.value()), url);
}

}  // namespace vamoli::webview
