// A probe for the Wayland smoke test, loaded into the real program as probe_module.hpp says. It
// reports on standard output what can only be seen from inside the program:
//   "display: <type>"         the GDK display the program opened (GdkWaylandDisplay natively)
//   "mapped: <title>"         the window was mapped
//   "configured: <w>x<h>"     the compositor's first configuration of the window
//   "title: <text>"           the page's title, which the test page sets to its bridge answer
//   "shown again"             once the answer is in, the probe hid the window and showed it again
//   "menu bar: <state>"       once it is mapped again: "shown" when the bar is mapped with a height
//   "close requested"         the probe then queued a close request
//   "destroyed: <title>"      the window is gone
// Under GTK 3 the close request is the GDK delete event that GDK's Wayland backend queues when
// the compositor sends xdg_toplevel.close; from GDK's event queue on, the path is the same. GTK 4
// makes no events for a program to queue: there it is gtk_window_close, which emits the window's
// close-request as GTK does for the compositor's close.
#include "../support/probe_module.hpp"

#include <cstdio>
#include <string>

namespace {

void report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void request_close(GtkWidget* window) {
#if GTK_MAJOR_VERSION >= 4
  gtk_window_close(GTK_WINDOW(window));
#else
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  gdk_event_put(event);
  gdk_event_free(event);
#endif
  report("close requested");
}

std::string menu_bar_state(GtkWidget* window) {
  GtkWidget* bar = find_descendant(window, menu_bar_type());
  if (!bar) return "missing";
  if (!gtk_widget_get_mapped(bar)) return "not mapped";
  return gtk_widget_get_allocated_height(bar) > 0 ? "shown" : "no height";
}

// A window shown again gets a new toplevel from the compositor, named anew; the probe looks
// again once it is mapped. Run once the title's handlers are done, since the title is read as the
// window maps too.
gboolean act_on_answer(gpointer data) {
  auto* window = GTK_WIDGET(data);
  static bool shown_again = false;
  if (!shown_again) {
    shown_again = true;
    gtk_widget_set_visible(window, FALSE);
    gtk_window_present(GTK_WINDOW(window));
    report("shown again");
    return G_SOURCE_REMOVE;
  }
  report("menu bar: " + menu_bar_state(window));
  request_close(window);
  return G_SOURCE_REMOVE;
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  const std::string text = title ? title : "";
  report("title: " + text);
  if (text.rfind("answer: ", 0) != 0 && text.rfind("refused: ", 0) != 0) return;
  GtkWidget* window = GTK_WIDGET(window_of(GTK_WIDGET(view)));
  g_idle_add_full(G_PRIORITY_DEFAULT, act_on_answer, g_object_ref(window), g_object_unref);
}

void report_configured(int width, int height) {
  report("configured: " + std::to_string(width) + "x" + std::to_string(height));
}

#if GTK_MAJOR_VERSION >= 4
// The surface's first layout is its size from the compositor's first configuration.
void on_layout(GdkSurface* surface, int width, int height, gpointer) {
  report_configured(width, height);
  g_signal_handlers_disconnect_by_func(surface, reinterpret_cast<gpointer>(on_layout), nullptr);
}

// Each window's surface is watched from its making, before the compositor configures it.
gboolean on_realize(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (GTK_IS_WINDOW(widget))
    g_signal_connect(gtk_native_get_surface(GTK_NATIVE(widget)), "layout", G_CALLBACK(on_layout),
                     nullptr);
  return TRUE;
}
#else
gboolean on_configure(GtkWidget* window, GdkEventConfigure* event, gpointer) {
  report_configured(event->width, event->height);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_configure), nullptr);
  return FALSE;
}
#endif

void on_destroy(GtkWidget* window, gpointer) {
  report(std::string("destroyed: ") + gtk_window_get_title(GTK_WINDOW(window)));
}

gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  // GTK 3's menus are windows too, of the popup type; GTK 4's are no windows.
  if (!GTK_IS_WINDOW(widget)) return TRUE;
#if GTK_MAJOR_VERSION < 4
  if (gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL) return TRUE;
#endif
  const char* title = gtk_window_get_title(GTK_WINDOW(widget));
  report("display: " + std::string(G_OBJECT_TYPE_NAME(gtk_widget_get_display(widget))));
  report(std::string("mapped: ") + (title ? title : ""));
#if GTK_MAJOR_VERSION < 4
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), nullptr);
#endif
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), nullptr);
  if (GtkWidget* view = find_descendant(widget, WEBKIT_TYPE_WEB_VIEW)) {
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    on_title(WEBKIT_WEB_VIEW(view), nullptr, nullptr);
  }
  return TRUE;
}

}  // namespace

void start_probe() {
  on_every_map(on_map);
#if GTK_MAJOR_VERSION >= 4
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, nullptr,
                             nullptr);
#endif
}
