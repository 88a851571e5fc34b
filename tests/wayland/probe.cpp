// A GTK module for the Wayland smoke test, loaded into the real program through GTK_MODULES. It
// reports on standard output what can only be seen from inside the program:
//   "display: <type>"         the GDK display the program opened (GdkWaylandDisplay natively)
//   "mapped: <title>"         the window was mapped
//   "configured: <w>x<h>"     the compositor's first configuration of the window
//   "title: <text>"           the page's title, which the test page sets to its bridge answer
//   "menu bar: <state>"       once the answer is in: "shown" when the bar is mapped with a height
//   "close requested"         the probe then queued a close request
//   "destroyed: <title>"      the window is gone
// The close request is the GDK delete event that GDK's Wayland backend queues when the
// compositor sends xdg_toplevel.close; from GDK's event queue on, the path is the same.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

void report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

GtkWidget* find_descendant(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next)
    found = find_descendant(GTK_WIDGET(c->data), type);
  g_list_free(children);
  return found;
}

void request_close(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  gdk_event_put(event);
  gdk_event_free(event);
  report("close requested");
}

std::string menu_bar_state(GtkWidget* window) {
  GtkWidget* bar = find_descendant(window, GTK_TYPE_MENU_BAR);
  if (!bar) return "missing";
  if (!gtk_widget_get_mapped(bar)) return "not mapped";
  return gtk_widget_get_allocated_height(bar) > 0 ? "shown" : "no height";
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  const std::string text = title ? title : "";
  report("title: " + text);
  if (text.rfind("answer: ", 0) != 0 && text.rfind("refused: ", 0) != 0) return;
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  report("menu bar: " + menu_bar_state(window));
  request_close(window);
}

gboolean on_configure(GtkWidget* window, GdkEventConfigure* event, gpointer) {
  report("configured: " + std::to_string(event->width) + "x" + std::to_string(event->height));
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_configure), nullptr);
  return FALSE;
}

void on_destroy(GtkWidget* window, gpointer) {
  report(std::string("destroyed: ") + gtk_window_get_title(GTK_WINDOW(window)));
}

gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(widget) ||
      gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL)
    return TRUE;
  const char* title = gtk_window_get_title(GTK_WINDOW(widget));
  report("display: " + std::string(G_OBJECT_TYPE_NAME(gtk_widget_get_display(widget))));
  report(std::string("mapped: ") + (title ? title : ""));
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), nullptr);
  if (GtkWidget* view = find_descendant(widget, WEBKIT_TYPE_WEB_VIEW)) {
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    on_title(WEBKIT_WEB_VIEW(view), nullptr, nullptr);
  }
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  // The program's helper processes need not load it too.
  g_unsetenv("GTK_MODULES");
  // The signal exists once the widget class is made; no widget has been made yet.
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
}
