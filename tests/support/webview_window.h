#pragma once
// Real WebKitGTK views for the webview-host tests, which run on a virtual display
// (tests/native/webview/on-display.sh): a GTK window holding one view that records its ipc
// messages, a fixture that starts GTK once, and main-loop helpers that wait for what a page does.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "webview-host/inner_web_view.h"

namespace vamoli::testing {

// Runs the main loop until done() holds; false after a generous guard against hangs.
template <class F>
bool run_until(F done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Lets pending main-loop work run for about a tenth of a second: long enough for a callback
// that should not come to show up.
inline void spin() {
  for (int i = 0; i < 50; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

// A shown window with one view; the ipc messages land in `messages` unless the attributes bring
// their own handler.
struct Window {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  std::unique_ptr<webview::InnerWebView> view;
  std::vector<webview::IpcRequest> messages;

  explicit Window(webview::WebViewAttributes attributes) {
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
    if (!attributes.ipc_handler)
      attributes.ipc_handler = [this](const webview::IpcRequest& r) { messages.push_back(r); };
    auto created = webview::InnerWebView::create(GTK_WINDOW(window), std::move(attributes));
    EXPECT_TRUE(created) << (created ? "" : created.error().message());
    if (created) view = std::move(created.value());
    gtk_widget_show_all(window);
  }
  ~Window() {
    view.reset();  // the view goes before the window that holds it
    gtk_widget_destroy(window);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool wait_for(std::size_t count) {
    return run_until([&] { return messages.size() >= count; });
  }
};

// GTK starts once per test program, before the first view.
class RealWebViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }
};

}  // namespace vamoli::testing
