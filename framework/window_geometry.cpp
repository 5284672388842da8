// The geometry operations of a window and the pointer and size tracking they rely on.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "framework/windows.h"
#include "webview-host/inner_web_view.h"

namespace vamoli::fw {

namespace {

// How a size asked for is watched: looked at every 200 ms for 10 s, asked again when the window has
// kept one size for half a second, at most three times.
constexpr guint kSizeWatchStepMs = 200;
constexpr std::int64_t kSizeWatchUs = 10 * G_USEC_PER_SEC;
constexpr std::int64_t kSizeSteadyUs = G_USEC_PER_SEC / 2;
constexpr int kSizeAsks = 3;

GtkWidget* content_of(WebviewWindow& window) { return GTK_WIDGET(window.view().web_view()); }

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window)))
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window)) return monitor;
  // Without RandR's primary output (Xvfb) there is no primary monitor: take the first.
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_monitor(display, 0);
}

}  // namespace

void WebviewWindow::set_size(int width, int height) {
  m_pending_size = std::pair{width, height};
  if (!gtk_window_get_resizable(m_window)) gtk_widget_set_size_request(GTK_WIDGET(m_window), width, height);
  // Kept for a resizable window, and remembered by GTK for when a fixed one becomes resizable.
  gtk_window_resize(m_window, width, height);

  // GTK takes the first ConfigureNotify after its request as the answer. When the window manager
  // also reacts to new size hints (a minimum above the current size makes it grow the window by
  // itself), that unasked-for size can be taken for the answer; GTK then asks for it again over the
  // size it had asked for, and the window stays short. A window that has settled short of the size
  // asked for is asked again directly; GTK accepts a size the window manager gives it.
  if (m_size_watch_source != 0) g_source_remove(m_size_watch_source);
  const std::int64_t now = g_get_monotonic_time();
  m_size_watch = SizeWatch{{width, height}, now + kSizeWatchUs, now};
  m_size_watch_source = g_timeout_add(
      kSizeWatchStepMs, +[](gpointer data) -> gboolean {
        auto* self = static_cast<WebviewWindow*>(data);
        if (self->watch_size()) return G_SOURCE_CONTINUE;
        self->m_size_watch_source = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

bool WebviewWindow::watch_size() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
  auto& watch = m_size_watch;
  const std::int64_t now = g_get_monotonic_time();
  if (gdk_window == nullptr || !gtk_window_get_resizable(m_window) || gtk_window_is_maximized(m_window) ||
      now > watch.until)
    return false;
  const int seen_width = gdk_window_get_width(gdk_window), seen_height = gdk_window_get_height(gdk_window);
  if (seen_width != watch.seen_width || seen_height != watch.seen_height) {
    watch.seen_width = seen_width;
    watch.seen_height = seen_height;
    watch.steady_since = now;
    return true;
  }
  if (now - watch.steady_since < kSizeSteadyUs) return true;
  // The size asked for may pass by on the way: only a size the window keeps counts.
  auto [width, height] = bounded(watch.size);
  int gtk_width = 0, gtk_height = 0;
  gtk_window_get_size(m_window, &gtk_width, &gtk_height);
  if (seen_width == width && seen_height == height && gtk_width == width && gtk_height == height) return false;
  // Settled short of it. A window manager that keeps the window smaller (a small screen) is asked
  // only a few times.
  gdk_window_resize(gdk_window, width, height);
  watch.steady_since = now;
  return ++watch.asked < kSizeAsks;
}

void WebviewWindow::set_min_size(std::optional<std::pair<int, int>> size) {
  m_min_size = size;
  GdkGeometry hints{};
  if (size) {
    hints.min_width = size->first;
    hints.min_height = size->second;
  }
  gtk_window_set_geometry_hints(m_window, nullptr, &hints, size ? GDK_HINT_MIN_SIZE : GdkWindowHints{});
}

void WebviewWindow::set_resizable(bool resizable) {
  if (static_cast<bool>(gtk_window_get_resizable(m_window)) == resizable) return;
  // Without a size request GTK keeps a window that becomes fixed at the size it has.
  if (resizable) gtk_widget_set_size_request(GTK_WIDGET(m_window), -1, -1);
  gtk_window_set_resizable(m_window, resizable);
}

void WebviewWindow::center() {
  int width = 0, height = 0;
  gtk_window_get_size(m_window, &width, &height);
  if (m_pending_size) std::tie(width, height) = bounded(*m_pending_size);
  GdkMonitor* monitor = monitor_of(m_window);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(m_window, area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
}

std::pair<int, int> WebviewWindow::bounded(std::pair<int, int> size) const {
  if (!m_min_size) return size;
  return {std::max(size.first, m_min_size->first), std::max(size.second, m_min_size->second)};
}

bool WebviewWindow::start_dragging() {
  if (!m_press.held) return false;
  m_press.held = false;  // the window manager takes the pointer; the release never reaches us
  gtk_window_begin_move_drag(m_window, static_cast<gint>(m_press.button), static_cast<gint>(m_press.x_root),
                             static_cast<gint>(m_press.y_root), m_press.time);
  return true;
}

void WebviewWindow::destroy_later() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(m_window), g_object_unref);
}

void WebviewWindow::track_pointer_and_size() {
  // Runs before WebKit's own handler and lets the press go on to the page, whose drag region then
  // asks for start_dragging while the button is still down.
  g_signal_connect(content_of(*this), "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) noexcept -> gboolean {
                     if (event->type != GDK_BUTTON_PRESS) return FALSE;
                     auto& press = static_cast<WebviewWindow*>(data)->m_press;
                     press.button = event->button;
                     press.x_root = event->x_root;
                     press.y_root = event->y_root;
                     press.time = event->time;
                     press.held = true;
                     return FALSE;
                   }),
                   this);
  g_signal_connect(content_of(*this), "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) noexcept -> gboolean {
                     auto& press = static_cast<WebviewWindow*>(data)->m_press;
                     if (event->button == press.button) press.held = false;
                     return FALSE;
                   }),
                   this);
  g_signal_connect(m_window, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer data) noexcept -> gboolean {
                     auto* self = static_cast<WebviewWindow*>(data);
                                        if (self->m_pending_size && self->bounded(*self->m_pending_size) == std::make_pair(event->width, event->height))
                       self->m_pending_size.reset();
                     return FALSE;
                   }),
                   this);
}

}  // namespace vamoli::fw
