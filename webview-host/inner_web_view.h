#pragma once
// One WebKitWebView in one GTK window, wired to the framework: the "ipc" message channel, the
// custom URL schemes and the document-start scripts. Created, used and destroyed on the main
// thread; the framework owns it for as long as the window lives.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "webview-host/cookies.h"
#include "webview-host/delegates.h"
#include "webview-host/drag_drop.h"
#include "webview-host/error.h"
#include "webview-host/scheme.h"

using GtkWindow = struct _GtkWindow;
using WebKitWebView = struct _WebKitWebView;

namespace vamoli::webview {

// The script injected at document start into the main frame, before any other: a read-only,
// frozen window.ipc whose postMessage hands a text to the native side.
extern const char* const kIpcScript;

// A message posted through window.ipc: the URL of the page that sent it and the text.
struct IpcRequest {
  std::string uri;
  std::string body;
};
using IpcHandler = std::function<void(const IpcRequest&)>;

struct InitScript {
  std::string source;
  bool main_frame_only = true;
};

struct Rgba {
  std::uint8_t r, g, b, a;
};

struct WebViewAttributes {
  std::optional<std::string> id;
  std::optional<std::string> url;
  HeaderList headers;  // extra request headers of the first load
  std::optional<std::string> html;
  std::optional<std::string> user_agent;
  std::vector<InitScript> initialization_scripts;  // injected after the "ipc" script, in order
  std::vector<std::pair<std::string, SchemeHandler>> custom_protocols;
  IpcHandler ipc_handler;
  Delegates delegates;  // what the framework decides about navigations, downloads and new windows
  bool visible = true;
  DragDropHandler drag_drop_handler;  // none: every drag event goes on to WebKit
  std::optional<Rgba> background_color;
  bool back_forward_navigation_gestures = false;
  bool incognito = false;  // website data only in memory
  bool autoplay = false;
  bool javascript_disabled = false;  // page scripts off; injected scripts still run
};

// A webview's frame: position from its container's top left, and size, in logical pixels.
struct Rect {
  double x, y, width, height;
};

struct DelegateState;

class InnerWebView {
 public:
  // Puts a new webview into window (which must hold no other child). Main thread only.
  static HostResult<std::unique_ptr<InnerWebView>> create(GtkWindow* window, WebViewAttributes attributes);
  ~InnerWebView();
  InnerWebView(const InnerWebView&) = delete;
  InnerWebView& operator=(const InnerWebView&) = delete;

  const std::string& id() const { return m_id; }
  WebKitWebView* web_view() const { return m_view; }
  // The window that holds the webview; nullptr once it has none.
  GtkWindow* window() const;
  // Moves the webview into another window; false when that window already holds a child.
  bool reparent(GtkWindow* window);
  // The URL of the page shown, "" before the first load. WebKit keeps it as UTF-8.
  std::string url() const;

  // Operations; main thread. The result of a script as JSON text ("" for undefined or null).
  using ScriptCallback = std::function<void(const std::string& result)>;
  // Runs script in the page's main frame. Before the first commit it is queued, and a callback
  // given with it is never called.
  void evaluate_script(const std::string& script, ScriptCallback callback = {});
  void load_url_with_headers(const std::string& url, const std::optional<HeaderList>& headers = std::nullopt);
  void reload();
  void focus();
  // Opens the print dialog (a nested main loop) with no page margins.
  void print();
  // End-to-end builds: a drop of the files at paths at (x, y) in logical pixels, told to the drag
  // handler as a real drop is. True when the handler took it.
  bool play_file_drop(const std::vector<std::string>& paths, int x, int y);
  Rect bounds() const;
  void set_bounds(const Rect& rect);  // the webview follows its window: changes nothing
  // Starts the removal of all website data and returns at once.
  void clear_all_browsing_data();
  // The cookie operations turn the main loop while they wait, for up to about a second; never
  // call them from inside an ipc or scheme handler.
  HostResult<std::monostate> set_cookie(const Cookie& cookie);
  HostResult<std::monostate> delete_cookie(const Cookie& cookie);
  HostResult<std::vector<Cookie>> cookies();
  HostResult<std::vector<Cookie>> cookies_for_url(const std::string& url);

  struct IpcState;  // the "ipc" handler and its view, as WebKit's signal sees them

 private:
  InnerWebView() = default;

  std::string m_id;
  WebKitWebView* m_view = nullptr;  // one reference of ours
  void* m_content_manager = nullptr;
  std::unique_ptr<IpcState> m_ipc;
  unsigned long m_ipc_signal = 0;
  std::shared_ptr<DelegateState> m_delegates;
};

}  // namespace vamoli::webview
