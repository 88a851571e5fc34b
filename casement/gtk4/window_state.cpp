#include <algorithm>
#include <array>
#include <optional>

#include "gtk4/backend.hpp"
#include "linux/theme.hpp"
#include "linux/window_events.hpp"
// Xlib, after everything else.
#include "gtk4/x11.hpp"

// What the core asks of windows and displays, and what the backend tells it of their changes.
// GDK 4 speaks logical pixels and knows no window positions; X11 itself speaks device pixels,
// which are the core's.
namespace casement::gtk {
namespace {

using window_events::physical;
using window_events::physical_length;

PhysicalSize physical_size(int width, int height, int scale) {
  return {physical_length(width, scale), physical_length(height, scale)};
}

#ifdef GDK_WINDOWING_X11
// Where the client area lies on the screen.
std::optional<PhysicalPosition> client_origin(const XWindow& x) {
  int root_x = 0, root_y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(x.display, x.xid, DefaultRootWindow(x.display), 0, 0, &root_x, &root_y,
                             &child))
    return std::nullopt;
  return PhysicalPosition{root_x, root_y};
}

// The frame the window manager draws around the client area, as it announces it: left,
// right, top and bottom; none without a window manager.
std::array<long, 4> frame_extents(const XWindow& x) {
  std::array<long, 4> extents{};
  const Atom property = XInternAtom(x.display, "_NET_FRAME_EXTENTS", True);
  if (property == None) return extents;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x.display, x.xid, property, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    // Xlib hands 32-bit items as longs.
    if (format == 32 && count == 4) std::copy_n(reinterpret_cast<long*>(data), 4, extents.begin());
    XFree(data);
  }
  return extents;
}

#endif

Monitor describe(GdkMonitor* monitor) {
  Monitor m;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  if (const char* connector = gdk_monitor_get_connector(monitor))
    m.name = connector;
  else if (const char* model = gdk_monitor_get_model(monitor))
    m.name = model;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  m.position = {physical(area.x, scale), physical(area.y, scale)};
  m.size = physical_size(area.width, area.height, scale);
  // Only X11 tells a display's work area; elsewhere panels are the compositor's business.
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &area);
#endif
  m.work_area_position = {physical(area.x, scale), physical(area.y, scale)};
  m.work_area_size = physical_size(area.width, area.height, scale);
  m.scale_factor = scale;
  return m;
}

// The displays as GDK lists them, each with a reference of the caller's.
std::vector<GdkMonitor*> display_monitors(GdkDisplay* display) {
  std::vector<GdkMonitor*> out;
  GListModel* list = display ? gdk_display_get_monitors(display) : nullptr;
  for (guint i = 0; list && i < g_list_model_get_n_items(list); ++i)
    out.push_back(static_cast<GdkMonitor*>(g_list_model_get_item(list, i)));
  return out;
}

void release(const std::vector<GdkMonitor*>& monitors) {
  for (GdkMonitor* monitor : monitors) g_object_unref(monitor);
}

using window_events::publish;

// What the window's surface reports: kept by the window, from its realization to its
// unrealization.
struct Geometry {
  window_events::Watch<GtkBackend> watch;
  // As last reported, to tell moves from resizes.
  std::optional<PhysicalPosition> position;
  PhysicalSize size;
  gulong x_handler = 0;
};

void publish(GtkBackend& backend, WindowId id, WindowEvent event) {
  backend.guarded([&] { backend.events().on_window_event(id, event); });
}

void on_layout(GdkSurface* surface, int width, int height, Geometry* g) {
  const PhysicalSize size = physical_size(width, height, gdk_surface_get_scale_factor(surface));
  if (size == g->size) return;
  g->size = size;
  WindowEvent resized{WindowEvent::Kind::resized};
  resized.width = size.width;
  resized.height = size.height;
  publish(*g->watch.backend, g->watch.id, std::move(resized));
}

#ifdef GDK_WINDOWING_X11
struct MoveWatch {
  Geometry* geometry;
  GtkWidget* window;
};

// GDK 4 keeps no position for a toplevel; the window manager's configure notices tell it.
gboolean on_x_event(GdkX11Display*, gpointer event, MoveWatch* m) {
  const auto* x_event = static_cast<const XEvent*>(event);
  if (!x_event || x_event->type != ConfigureNotify) return FALSE;
  const auto target = x_window(m->window);
  if (!target || x_event->xconfigure.window != target->xid) return FALSE;
  const auto position = client_origin(*target);
  Geometry* g = m->geometry;
  if (!position || position == g->position) return FALSE;
  const bool first = !g->position;
  g->position = position;
  // The first is where the window appeared, no move.
  if (!first)
    publish(*g->watch.backend, g->watch.id,
            WindowEvent{WindowEvent::Kind::moved, {}, position->x, position->y});
  return FALSE;
}
#endif

void on_realize(GtkWidget* window, Geometry* w) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface) return;
  // The surface goes with the window's realization, and the handler with it.
  g_signal_connect(surface, "layout", G_CALLBACK(on_layout), w);
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_surface_get_display(surface);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  w->x_handler = g_signal_connect_data(
      display, "xevent", G_CALLBACK(on_x_event), new MoveWatch{w, window},
      [](gpointer m, GClosure*) { delete static_cast<MoveWatch*>(m); }, GConnectFlags{});
#endif
}

void on_unrealize(GtkWidget* window, Geometry* w) {
  if (w->x_handler) g_signal_handler_disconnect(gtk_widget_get_display(window), w->x_handler);
  w->x_handler = 0;
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)))
    g_signal_handlers_disconnect_by_data(surface, w);
}

}  // namespace

void report_theme_changes(GtkBackend& backend) { window_events::report_theme(backend); }

void report_window_changes(GtkBackend& backend, WindowId id, GtkWidget* window,
                           GtkWidget* webview) {
  window_events::report_focus_scale_and_pages(backend, id, window, webview);
  // Freed with the window's handlers, after its unrealization has let go of its surface's.
  auto* geometry = new Geometry{{&backend, id}, std::nullopt, {}};
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), geometry);
  g_signal_connect_data(
      window, "realize", G_CALLBACK(on_realize), geometry,
      [](gpointer g, GClosure*) { delete static_cast<Geometry*>(g); }, GConnectFlags{});
  if (gtk_widget_get_realized(window)) on_realize(window, geometry);
}

std::optional<WindowState> GtkBackend::window_state(WindowId id) {
  require_ui_thread();
  const NativeWindow* native = this->native(id);
  if (!native) return std::nullopt;
  WindowState s;
  window_events::describe_window(s, *native);
  GtkWidget* widget = native->window.get();
  const int scale = gtk_widget_get_scale_factor(widget);
  s.scale_factor = scale;
  s.inner_size = physical_size(gtk_widget_get_width(widget), gtk_widget_get_height(widget), scale);
  s.outer_size = s.inner_size;
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget))) {
    if (GDK_IS_TOPLEVEL(surface)) {
      const GdkToplevelState state = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
      s.fullscreen = state & GDK_TOPLEVEL_STATE_FULLSCREEN;
      s.minimized = state & GDK_TOPLEVEL_STATE_MINIMIZED;
      s.maximized = state & GDK_TOPLEVEL_STATE_MAXIMIZED;
    }
    if (GdkMonitor* monitor =
            gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface))
      s.monitor = describe(monitor);
  }
#ifdef GDK_WINDOWING_X11
  if (const auto x = x_window(widget)) {
    if (const auto origin = client_origin(*x)) {
      const auto [left, right, top, bottom] = frame_extents(*x);
      s.inner_position = *origin;
      s.outer_position = {origin->x - static_cast<std::int32_t>(left),
                          origin->y - static_cast<std::int32_t>(top)};
      s.outer_size = {s.inner_size.width + static_cast<std::uint32_t>(left + right),
                      s.inner_size.height + static_cast<std::uint32_t>(top + bottom)};
    }
  }
#endif
  GtkWidget* view = native->webview.get();
  double dx = 0, dy = 0;
  gtk_widget_translate_coordinates(view, widget, 0, 0, &dx, &dy);
  s.webview_position = {physical(static_cast<int>(dx), scale),
                        physical(static_cast<int>(dy), scale)};
  s.webview_size = physical_size(gtk_widget_get_width(view), gtk_widget_get_height(view), scale);
  return s;
}

std::vector<Monitor> GtkBackend::monitors() {
  require_ui_thread();
  const auto all = display_monitors(gdk_display_get_default());
  std::vector<Monitor> out;
  for (GdkMonitor* monitor : all) out.push_back(describe(monitor));
  release(all);
  return out;
}

std::optional<std::size_t> GtkBackend::primary_monitor_index() {
  require_ui_thread();
  GdkDisplay* display = gdk_display_get_default();
  const auto all = display_monitors(display);
  std::optional<std::size_t> index;
  if (!all.empty()) {
    // Without a primary one (and outside X11, which alone names one), the first display holds
    // the menu and the panels.
    index = 0;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
      const auto at =
          std::find(all.begin(), all.end(), gdk_x11_display_get_primary_monitor(display));
      if (at != all.end()) index = static_cast<std::size_t>(at - all.begin());
    }
#endif
  }
  release(all);
  return index;
}

PhysicalPosition GtkBackend::cursor_position() {
  require_ui_thread();
  // GDK 4 tells the pointer's place within the program's own surfaces only; X11 tells it on the
  // screen, in device pixels. Wayland tells no client where the pointer is on the screen.
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* x = gdk_x11_display_get_xdisplay(display);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &window_x,
                      &window_y, &mask))
      return {root_x, root_y};
  }
#endif
  return {};
}

}  // namespace casement::gtk
