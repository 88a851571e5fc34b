#include <cmath>

#include "gtk3/backend.hpp"
#include "linux/theme.hpp"
#include "linux/window_events.hpp"

// What the core asks of windows and displays, and what the backend tells it of their changes.
// GDK speaks logical pixels; the core speaks physical ones.
namespace casement::gtk {
namespace {

using window_events::physical;
using window_events::physical_length;

Monitor describe(GdkMonitor* monitor) {
  Monitor m;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  m.position = {physical(area.x, scale), physical(area.y, scale)};
  m.size = {physical_length(area.width, scale), physical_length(area.height, scale)};
  gdk_monitor_get_workarea(monitor, &area);
  m.work_area_position = {physical(area.x, scale), physical(area.y, scale)};
  m.work_area_size = {physical_length(area.width, scale), physical_length(area.height, scale)};
  m.scale_factor = scale;
  return m;
}

using Watch = window_events::Watch<GtkBackend>;
using window_events::publish;

gboolean on_configure(GtkWidget* window, GdkEventConfigure* configure, Watch* w) {
  NativeWindow* native = w->backend->native(w->id);
  if (!native) return FALSE;
  const int scale = gtk_widget_get_scale_factor(window);
  GdkRectangle& last = native->last_geometry;
  if (configure->x != last.x || configure->y != last.y) {
    WindowEvent moved{
        WindowEvent::Kind::moved, {}, physical(configure->x, scale), physical(configure->y, scale)};
    publish(*w->backend, w->id, std::move(moved));
  }
  if (configure->width != last.width || configure->height != last.height) {
    WindowEvent resized{WindowEvent::Kind::resized};
    resized.width = physical_length(configure->width, scale);
    resized.height = physical_length(configure->height, scale);
    publish(*w->backend, w->id, std::move(resized));
  }
  last = {configure->x, configure->y, configure->width, configure->height};
  return FALSE;
}

}  // namespace

void report_window_changes(GtkBackend& backend, WindowId id, GtkWidget* window,
                           GtkWidget* webview) {
  window_events::report_focus_scale_and_pages(backend, id, window, webview);
  window_events::watch(window, "configure-event", on_configure, backend, id);
}

void report_theme_changes(GtkBackend& backend) { window_events::report_theme(backend); }

std::optional<WindowState> GtkBackend::window_state(WindowId id) {
  require_ui_thread();
  const NativeWindow* native = this->native(id);
  if (!native) return std::nullopt;
  GtkWidget* widget = native->window.get();
  WindowState s;
  const int scale = gtk_widget_get_scale_factor(widget);
  s.scale_factor = scale;
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk) {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    s.inner_position = {physical(x, scale), physical(y, scale)};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    s.outer_position = {physical(frame.x, scale), physical(frame.y, scale)};
    s.outer_size = {physical_length(frame.width, scale), physical_length(frame.height, scale)};
    const GdkWindowState state = gdk_window_get_state(gdk);
    s.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    s.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    s.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk))
      s.monitor = describe(monitor);
  }
  s.inner_size = {physical_length(gtk_widget_get_allocated_width(widget), scale),
                  physical_length(gtk_widget_get_allocated_height(widget), scale)};
  window_events::describe_window(s, *native);
  GtkWidget* view = native->webview.get();
  int dx = 0, dy = 0;
  gtk_widget_translate_coordinates(view, widget, 0, 0, &dx, &dy);
  s.webview_position = {physical(dx, scale), physical(dy, scale)};
  s.webview_size = {physical_length(gtk_widget_get_allocated_width(view), scale),
                    physical_length(gtk_widget_get_allocated_height(view), scale)};
  return s;
}

std::vector<Monitor> GtkBackend::monitors() {
  require_ui_thread();
  std::vector<Monitor> all;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
    all.push_back(describe(gdk_display_get_monitor(display, i)));
  return all;
}

std::optional<std::size_t> GtkBackend::primary_monitor_index() {
  require_ui_thread();
  GdkDisplay* display = gdk_display_get_default();
  if (!display || gdk_display_get_n_monitors(display) == 0) return std::nullopt;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; primary && i < gdk_display_get_n_monitors(display); ++i)
    if (gdk_display_get_monitor(display, i) == primary) return static_cast<std::size_t>(i);
  // Without a primary one, the first display holds the menu and the panels.
  return 0;
}

PhysicalPosition GtkBackend::cursor_position() {
  require_ui_thread();
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return {};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {physical(x, scale), physical(y, scale)};
}

}  // namespace casement::gtk
