// A file offered for dragging by another X client, as a file manager offers one: a GTK 3 window
// titled "Drag source" at the screen's top-left corner whose one box, filling it, drags the file
// named by the only argument as text/uri-list over XDND; with `--text TEXT`, it drags TEXT as
// text/plain only, as an editor drags a selection. It writes "drag-begin" on standard error as a
// drag starts, and ends when its window is closed or it is killed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

void set_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, char* uri) {
  char* uris[] = {uri, nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void set_text(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, char* text) {
  gtk_selection_data_set(data, gdk_atom_intern_static_string("text/plain"), 8,
                         reinterpret_cast<const guchar*>(text),
                         static_cast<gint>(std::strlen(text)));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool text = argc == 3 && std::strcmp(argv[1], "--text") == 0;
  if (argc != 2 && !text) {
    std::fprintf(stderr, "usage: %s FILE | --text TEXT\n", argv[0]);
    return 2;
  }
  char* uri = text ? g_strdup(argv[2]) : g_filename_to_uri(argv[1], nullptr, nullptr);
  if (!uri) {
    std::fprintf(stderr, "%s: not an absolute path: %s\n", argv[0], argv[1]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), 20, 20);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target{const_cast<char*>(text ? "text/plain" : "text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(text ? set_text : set_uri), uri);
  using Begin = void (*)(GtkWidget*, GdkDragContext*, gpointer);
  Begin begin = [](GtkWidget*, GdkDragContext*, gpointer) {
    std::fputs("drag-begin\n", stderr);
    std::fflush(stderr);
  };
  g_signal_connect(box, "drag-begin", G_CALLBACK(begin), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(uri);
  return 0;
}
