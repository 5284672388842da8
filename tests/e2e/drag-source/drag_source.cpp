// A small GTK window that is a drag source, for the end-to-end suites: a pointer driven by
// xdotool drags from it what it was given on the command line.
//   vamoli-drag-source --uris URI...   offers text/uri-list (a file manager's drag)
//   vamoli-drag-source --text TEXT     offers plain text only
// It prints "ready X Y W H" (its area on the screen) once it is shown, "end" when a drag ends,
// and quits when its standard input closes.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;
std::string text;
bool offer_uris = true;

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) noexcept {
  if (offer_uris) {
    std::vector<gchar*> list;
    for (auto& uri : uris) list.push_back(uri.data());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
  } else {
    gtk_selection_data_set_text(data, text.c_str(), -1);
  }
}

gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer) noexcept {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  std::printf("ready %d %d %d %d\n", x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  std::fflush(stdout);
  return FALSE;
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) noexcept {
  char buffer[256];
  ssize_t n = read(0, buffer, sizeof buffer);
  if (n <= 0) gtk_main_quit();
  return n > 0;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 3 || (std::strcmp(argv[1], "--uris") != 0 && std::strcmp(argv[1], "--text") != 0)) {
    std::fprintf(stderr, "usage: %s --uris URI... | --text TEXT\n", argv[0]);
    return 2;
  }
  offer_uris = std::strcmp(argv[1], "--uris") == 0;
  for (int i = 2; i < argc; ++i) uris.emplace_back(argv[i]);
  if (!offer_uris) text = argv[2];

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_move(GTK_WINDOW(window), 20, 20);
  GtkWidget* box = gtk_event_box_new();
  gtk_widget_set_size_request(box, 120, 120);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(offer_uris ? "files" : "text"));
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  if (offer_uris) gtk_target_list_add_uri_targets(targets, 0);
  else gtk_target_list_add_text_targets(targets, 0);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_set_target_list(box, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) noexcept {
                     std::printf("end\n");
                     std::fflush(stdout);
                   }),
                   nullptr);
  g_signal_connect(box, "map-event", G_CALLBACK(on_mapped), nullptr);
  gtk_widget_add_events(box, GDK_STRUCTURE_MASK);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
