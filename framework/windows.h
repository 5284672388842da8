#pragma once
// The application's windows: each a GTK window holding one webview of the host, under a unique
// label. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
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

 private:
  friend class WindowManager;
  std::string m_label;
  GtkWindow* m_window;  // owned by GTK; destroyed with the window
  std::unique_ptr<webview::InnerWebView> m_view;
  std::shared_ptr<PageQueue> m_queue;
  std::map<std::string, std::set<std::uint64_t>> m_listeners;
  unsigned long m_destroy_signal = 0;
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

 private:
  void on_destroyed(const std::string& label);

  AppHandle& m_app;
  Bridge& m_bridge;
  GtkApplication* m_application;
  std::map<std::string, std::unique_ptr<WebviewWindow>> m_windows;
};

}  // namespace vamoli::fw
