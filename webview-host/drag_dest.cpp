// GTK's drag destination on a webview, turned into the handler's Enter, Over, Drop and Leave.
//
// GTK hands the dragged data over asynchronously, so Enter and Drop wait for the forms to arrive
// (read one after another, a later one only when the earlier gave no path) while the source is
// told "copy". GTK also emits "drag-leave" just before "drag-drop": a Leave is therefore held
// until the main loop is idle and dropped when a drop follows. Whatever the handler declines is
// emitted again for WebKit's own handlers, so drags inside the page keep working.
//
// A drag that starts in this program (a page's own element, dragged within its page or to another
// window) is WebKit's from start to end: it carries no files of the user's, and holding its
// motions back while its data is read would let a quick drag reach WebKit only at its drop, which
// then lands where the drag began.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <iostream>
#include <map>

#include "webview-host/input.h"

namespace vamoli::webview {

namespace {

constexpr const char* kDragKey = "vamoli-drag-dest";

struct Collection {
  DragDropEvent::Kind kind;  // Enter or Drop
  int x, y;
  guint time;
};

class DragDest {
 public:
  DragDest(WebKitWebView* view, DragDropHandler handler) : m_view(view), m_handler(std::move(handler)) {}
  ~DragDest() {
    if (m_leave_source != 0) g_source_remove(m_leave_source);
    end_drag();
  }
  DragDest(const DragDest&) = delete;
  DragDest& operator=(const DragDest&) = delete;

  bool replaying() const { return m_replaying; }

  // A drop of files offered as a file-name list, told to the handler as a real drop is: Enter
  // with the collected paths, Over, then the drop trace and Drop. No GTK drag takes part, so
  // nothing is handed to WebKit when the handler declines.
  bool play_drop(const std::string& uri_list, int x, int y) {
    DragOffer offer{{"text/uri-list"}, [&uri_list](DragForm form) -> std::optional<std::string> {
                      return form == DragForm::FileList ? std::optional(uri_list) : std::nullopt;
                    }};
    bool entered = ask({DragDropEvent::Kind::Enter, collect_paths(offer, std::cerr), position(x, y)});
    if (entered) ask({DragDropEvent::Kind::Over, {}, position(x, y)});
    std::cerr << kDropTrace << std::flush;
    return ask({DragDropEvent::Kind::Drop, collect_paths(offer, std::cerr), position(x, y)});
  }

  gboolean on_motion(GdkDragContext* context, int x, int y, guint time) {
    // A motion after a leave starts a new drag: the held Leave goes first.
    if (m_leave_source != 0) flush_leave();
    if (context != m_context) {
      begin_drag(context);
      queue({DragDropEvent::Kind::Enter, x, y, time});
    }
    m_last_x = x;
    m_last_y = y;
    m_last_time = time;
    if (!m_entered) {
      gdk_drag_status(context, GDK_ACTION_COPY, time);
      return TRUE;
    }
    if (ask({DragDropEvent::Kind::Over, {}, position(x, y)})) {
      gdk_drag_status(context, GDK_ACTION_COPY, time);
      return TRUE;
    }
    gboolean handled = replay_motion(x, y, time);
    // A page that refuses the drag still lets it be dropped, so that the drop reaches the handler.
    if (gdk_drag_context_get_selected_action(context) == 0) gdk_drag_status(context, GDK_ACTION_COPY, time);
    return handled;
  }

  void on_leave(GdkDragContext* context, guint time) {
    if (context != m_context) return;
    m_leave_time = time;
    if (m_leave_source == 0)
      m_leave_source = g_idle_add(
          +[](gpointer data) noexcept -> gboolean {
            auto* self = static_cast<DragDest*>(data);
            self->m_leave_source = 0;
            self->send_leave();
            return G_SOURCE_REMOVE;
          },
          this);
  }

  gboolean on_drop(GdkDragContext* context, int x, int y, guint time) {
    // The leave that GTK emitted just before the drop is no leave at all.
    if (m_leave_source != 0) {
      g_source_remove(m_leave_source);
      m_leave_source = 0;
    }
    if (context != m_context) begin_drag(context);
    std::cerr << kDropTrace << std::flush;
    queue({DragDropEvent::Kind::Drop, x, y, time});
    return TRUE;
  }

  // True when the data answers a request of ours.
  bool on_data(GdkDragContext* context, GtkSelectionData* data) {
    if (!m_requested || context != m_context || gtk_selection_data_get_target(data) != m_requested_atom) return false;
    DragForm form = *m_requested;
    m_requested.reset();
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    if (bytes != nullptr && length >= 0) m_data[form] = std::string(reinterpret_cast<const char*>(bytes), length);
    if (m_data.contains(form) && !paths_in(form, m_data[form]).empty()) finish_collection();
    else request_form_after(form);
    return true;
  }

 private:
  DragPosition position(int x, int y) const {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_view));
    return {x * scale, y * scale};
  }

  bool ask(const DragDropEvent& event) {
    if (!m_handler) return false;
    try {
      return m_handler(event);
    } catch (...) {
      return false;  // nothing may unwind into GTK; WebKit takes the event
    }
  }

  void begin_drag(GdkDragContext* context) {
    end_drag();
    m_context = GDK_DRAG_CONTEXT(g_object_ref(context));
  }

  void end_drag() {
    m_collections.clear();
    m_requested.reset();
    m_entered = false;
    if (m_context != nullptr) g_object_unref(m_context);
    m_context = nullptr;
  }

  void queue(Collection collection) {
    m_collections.push_back(collection);
    if (m_collections.size() == 1) start_collection();
  }

  void start_collection() {
    m_data.clear();
    request_form_after(std::nullopt);
  }

  // Asks for the first form after `after` that the drag offers; finishes when none is left.
  void request_form_after(std::optional<DragForm> after) {
    bool past = !after.has_value();
    for (DragForm form : kDragForms) {
      if (!past) {
        past = form == *after;
        continue;
      }
      if (GdkAtom target = offered_target(form); target != GDK_NONE) {
        m_requested = form;
        m_requested_atom = target;
        gtk_drag_get_data(GTK_WIDGET(m_view), m_context, target, m_collections.front().time);
        return;
      }
    }
    finish_collection();
  }

  GdkAtom offered_target(DragForm form) const {
    for (const char* name : drag_form_targets(form)) {
      GdkAtom atom = gdk_atom_intern_static_string(name);
      for (GList* t = gdk_drag_context_list_targets(m_context); t != nullptr; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == atom) return atom;
    }
    return GDK_NONE;
  }

  std::vector<std::string> offered_types() const {
    std::vector<std::string> types;
    for (GList* t = gdk_drag_context_list_targets(m_context); t != nullptr; t = t->next) {
      gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
      types.emplace_back(name != nullptr ? name : "");
      g_free(name);
    }
    return types;
  }

  void finish_collection() {
    Collection c = m_collections.front();
    m_collections.pop_front();
    DragOffer offer{offered_types(), [this](DragForm form) -> std::optional<std::string> {
                      auto it = m_data.find(form);
                      return it != m_data.end() ? std::optional(it->second) : std::nullopt;
                    }};
    auto paths = collect_paths(offer, std::cerr);
    GdkDragContext* context = m_context;
    if (c.kind == DragDropEvent::Kind::Enter) {
      m_entered = true;
      if (!ask({DragDropEvent::Kind::Enter, std::move(paths), position(c.x, c.y)}))
        replay_motion(m_last_x, m_last_y, m_last_time);
    } else {
      g_object_ref(context);
      if (ask({DragDropEvent::Kind::Drop, std::move(paths), position(c.x, c.y)}))
        gtk_drag_finish(context, TRUE, FALSE, c.time);
      else
        replay([&] {
          gboolean handled = FALSE;
          g_signal_emit_by_name(m_view, "drag-drop", context, c.x, c.y, c.time, &handled);
        });
      end_drag();
      g_object_unref(context);
      return;
    }
    if (!m_collections.empty()) start_collection();
  }

  void flush_leave() {
    g_source_remove(m_leave_source);
    m_leave_source = 0;
    send_leave();
  }

  void send_leave() {
    if (m_context == nullptr) return;
    // A drag that left before its paths arrived never entered: nothing to tell.
    if (m_entered && !ask({DragDropEvent::Kind::Leave, {}, {}})) {
      GdkDragContext* context = m_context;
      replay([&] { g_signal_emit_by_name(m_view, "drag-leave", context, m_leave_time); });
    }
    end_drag();
  }

  gboolean replay_motion(int x, int y, guint time) {
    gboolean handled = FALSE;
    replay([&] { g_signal_emit_by_name(m_view, "drag-motion", m_context, x, y, time, &handled); });
    return handled;
  }

  // Emits a signal again with our handlers stepping aside, so that WebKit's run.
  template <class F>
  void replay(F emit) {
    m_replaying = true;
    emit();
    m_replaying = false;
  }

  WebKitWebView* m_view;
  DragDropHandler m_handler;
  GdkDragContext* m_context = nullptr;  // the drag under way, one reference of ours
  bool m_entered = false;               // the handler was told Enter for this drag
  bool m_replaying = false;
  std::deque<Collection> m_collections;  // Enter and Drop waiting for their paths, in order
  std::optional<DragForm> m_requested;   // the form whose data is on its way
  GdkAtom m_requested_atom = GDK_NONE;
  std::map<DragForm, std::string> m_data;  // the forms read for the collection under way
  int m_last_x = 0, m_last_y = 0;
  guint m_last_time = 0;
  guint m_leave_source = 0;
  guint m_leave_time = 0;
};

DragDest* dest_of(gpointer data) { return static_cast<DragDest*>(data); }

// A drag whose source is a widget of this program; GTK knows the source only for those.
bool from_this_program(GdkDragContext* context) { return gtk_drag_get_source_widget(context) != nullptr; }

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) noexcept {
  if (dest_of(data)->replaying() || from_this_program(context)) return FALSE;
  return dest_of(data)->on_motion(context, x, y, time);
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer data) noexcept {
  if (dest_of(data)->replaying() || from_this_program(context)) return;
  dest_of(data)->on_leave(context, time);
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) noexcept {
  if (dest_of(data)->replaying() || from_this_program(context)) return FALSE;
  return dest_of(data)->on_drop(context, x, y, time);
}

void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint,
                  gpointer data) noexcept {
  if (dest_of(data)->on_data(context, selection)) g_signal_stop_emission_by_name(widget, "drag-data-received");
}

}  // namespace

bool play_file_drop(WebKitWebView* view, const std::vector<std::string>& paths, int x, int y) {
  auto* dest = static_cast<DragDest*>(g_object_get_data(G_OBJECT(view), kDragKey));
  if (dest == nullptr) return false;
  std::string uri_list;
  for (const auto& path : paths) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) continue;  // a relative path names no file a drag could carry
    uri_list.append(uri).append("\r\n");
    g_free(uri);
  }
  return dest->play_drop(uri_list, x, y);
}

void install_drag_drop(WebKitWebView* view, DragDropHandler handler) {
  auto* dest = new DragDest(view, std::move(handler));
  g_object_set_data_full(G_OBJECT(view), kDragKey, dest, +[](gpointer p) { delete static_cast<DragDest*>(p); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), dest);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), dest);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), dest);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), dest);
}

}  // namespace vamoli::webview
