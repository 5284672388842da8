#pragma once
// The application's windows: each a GTK window holding one webview of the host, under a unique
// label. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/context.h"
#include "framework/page_queue.h"
#include "framework/result.h"

using GtkWindow = struct _GtkWindow;
using GtkApplication = struct _GtkApplication;

namespace vamoli::webview {
class InnerWebView;
}

namespace vamoli::fw {

class AppHandle;
class Bridge;

// The event that a window's page hears when the window is asked to close while the page listens
// for it: the page then decides (destroys the window, keeps it, minimises it).
inline constexpr std::string_view kCloseRequestedEvent = "vamoli://close-requested";

// A window definition that may come from the configuration or from the page at run time.
struct WindowSpec {
  std::string label;
  std::string url;  // a page of the embedded assets, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = true;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool incognito = false;
  bool drag_drop = true;  // dropped files reach the page as drag-and-drop events

  static WindowSpec from_config(const WindowConfig& config);
};

class WebviewWindow {
 public:
  WebviewWindow(std::string label, GtkWindow* window);
  ~WebviewWindow();
  const std::string& label() const { return m_label; }
  GtkWindow* gtk_window() const { return m_window; }
  webview::InnerWebView& view() { return *m_view; }
  const std::shared_ptr<PageQueue>& queue() const { return m_queue; }

  // The page's event listeners: event name -> listener ids.
  void add_listener(const std::string& event, std::uint64_t id) { m_listeners[event].insert(id); }
  void remove_listener(const std::string& event, std::uint64_t id);
  std::vector<std::uint64_t> listeners_of(const std::string& event) const;
  void clear_listeners() { m_listeners.clear(); }

  // Geometry, in logical pixels. GTK 3 ignores gtk_window_resize for a window that is not
  // resizable: it keeps such a window at the largest of its default size, the size it has and its
  // minimum, unless the window itself carries a size request. A fixed window is therefore sized
  // through the window's own size request, which is cleared when it becomes resizable (it would
  // otherwise stay a minimum).
  void set_size(int width, int height);
  // nullopt clears the minimum.
  void set_min_size(std::optional<std::pair<int, int>> size);
  void set_resizable(bool resizable);
  // Centres the window on its monitor's work area, by the size it was last asked to take when
  // that has not been applied yet (a centre right after a resize must not use the old size).
  void center();
  // Starts a window move from the button press that is still held in the webview; false when no
  // button is held there.
  bool start_dragging();
  // Closes the window after the current main-loop iteration, bypassing any close veto, so that
  // an answer queued before it still reaches the page.
  void destroy_later();

 private:
  friend class WindowManager;
  struct Press {
    unsigned button = 0;
    double x_root = 0, y_root = 0;
    std::uint32_t time = 0;
    bool held = false;
  };
  void track_pointer_and_size();
  // size raised to the minimum, as GTK will apply it.
  std::pair<int, int> bounded(std::pair<int, int> size) const;
  // One look of the size watch; false when there is nothing more to watch.
  bool watch_size();

  std::string m_label;
  GtkWindow* m_window;  // owned by GTK; destroyed with the window
  std::unique_ptr<webview::InnerWebView> m_view;
  std::shared_ptr<PageQueue> m_queue;
  std::map<std::string, std::set<std::uint64_t>> m_listeners;
  unsigned long m_destroy_signal = 0;
  Press m_press;
  std::optional<std::pair<int, int>> m_min_size;
  std::optional<std::pair<int, int>> m_pending_size;  // asked for and not yet seen in a configure
  // Watches a size asked for until the window has it, and asks the window manager again when
  // the window settles short of it (see set_size).
  struct SizeWatch {
    std::pair<int, int> size;  // as asked for, before the minimum
    std::int64_t until = 0, steady_since = 0;  // monotonic microseconds
    int seen_width = -1, seen_height = -1;
    int asked = 0;
  };
  unsigned int m_size_watch_source = 0;  // the main-loop timer of the watch
  SizeWatch m_size_watch;
};

class WindowManager {
 public:
  // application may be null (a window of no GtkApplication, as in tests).
  WindowManager(AppHandle& app, Bridge& bridge, GtkApplication* application)
      : m_app(app), m_bridge(bridge), m_application(application) {}
  ~WindowManager();

  // Creates a window with its webview and loads its page. Fails for a label already in use.
  Result<WebviewWindow*> create(const WindowSpec& spec);
  WebviewWindow* find(const std::string& label);
  std::vector<WebviewWindow*> all();
  std::vector<std::string> labels();
  // Destroys every window at once (the application's own quit: no close veto applies).
  void destroy_all();

 private:
  void on_destroyed(const std::string& label);
  // The system's or the page's request to close a window: true when the window's page listens
  // for kCloseRequestedEvent, which it is then sent instead of the window closing.
  bool veto_close(const std::string& label);

  AppHandle& m_app;
  Bridge& m_bridge;
  GtkApplication* m_application;
  std::map<std::string, std::unique_ptr<WebviewWindow>> m_windows;
};

}  // namespace vamoli::fw
