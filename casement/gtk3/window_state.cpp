/*
 * Answers the core's questions from GTK and GDK at the moment of the call, and turns their signals
 * into window events. report_window_changes hooks up one window and its web view,
 * report_theme_changes the settings that all windows share; the handlers end in publish, which
 * hands the event to the core inside the backend's guard. Queries and events convert through the
 * same helpers, so their numbers can be compared. Each window's last geometry is kept between
 * signals to tell a move from a resize.
 */
#include <cmath>

#include "gtk3/backend.hpp"

// What the core asks of windows and displays, and what the backend tells it of their changes.
// GDK speaks logical pixels; the core speaks physical ones.
namespace casement::gtk {
namespace {

// Positions may be negative, as for a monitor left of the origin: -100 at scale 2 gives -200.
std::int32_t physical(int logical, int scale) { return logical * scale; }
// Lengths are clamped before the cast, since -1 would otherwise become 4294967295.
std::uint32_t physical_length(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(logical, 0) * scale);
}

// Each monitor is converted by its own scale: 1920 by 1080 logical at scale 2 is described as 3840
// by 2160. The name keeps its default when GDK knows no model.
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

// Dark means that the application preference is set or that the theme's name says so, as
// "Adwaita-dark" does. Without settings, which means without a display, the answer is light.
bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme,
               nullptr);
  // g_object_get hands over a copy of the string, so it is taken into name and then freed; it may
  // be null.
  const std::string name = theme ? theme : "";
  g_free(theme);
  return dark || name.ends_with("-dark") || name.ends_with(":dark");
}

// Carries the window's id rather than a pointer to it, so that a handler looks the window up
// afresh and can find it gone.
struct Watch {
  GtkBackend* backend;
  WindowId id;
};

void publish(GtkBackend& backend, WindowId id, WindowEvent event) {
  backend.guarded([&] { backend.events().on_window_event(id, event); });
}

void on_active(GtkWindow* window, GParamSpec*, Watch* w) {
  publish(*w->backend, w->id,
          WindowEvent{gtk_window_is_active(window) ? WindowEvent::Kind::focused
                                                   : WindowEvent::Kind::blurred});
}

// GTK sends one signal for moves and resizes alike. Each half is compared with the last geometry,
// so a window dragged without resizing publishes only a move, and a signal that changes nothing
// publishes nothing.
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
  // Stored in logical pixels, as GDK delivers them, because the comparisons above are made before
  // scaling.
  last = {configure->x, configure->y, configure->width, configure->height};
  // FALSE lets GTK's own handler run after this one; the window needs it to take up its new size.
  return FALSE;
}

void on_scale(GtkWidget* window, GParamSpec*, Watch* w) {
  WindowEvent changed{WindowEvent::Kind::scale_changed};
  changed.scale = gtk_widget_get_scale_factor(window);
  publish(*w->backend, w->id, std::move(changed));
}

void on_load(WebKitWebView*, WebKitLoadEvent event, Watch* w) {
  // Commit is the point where the new page replaces the old one. The other load stages are not
  // reported, so one load publishes one page change.
  if (event == WEBKIT_LOAD_COMMITTED)
    publish(*w->backend, w->id, WindowEvent{WindowEvent::Kind::page_changed});
}

void on_theme(GtkSettings*, GParamSpec*, GtkBackend* backend) {
  WindowEvent changed{WindowEvent::Kind::theme_changed};
  // Read once, as the theme is the same for all windows.
  changed.dark = prefers_dark();
  for (const auto& [id, native] : backend->windows()) publish(*backend, id, changed);
}

// Each connection gets a Watch of its own, deleted with the closure when the handler goes.
// G_CALLBACK hides the handler's type from the compiler, so the handler must match the signal's
// signature, with Watch* last.
template <typename Handler>
void watch(gpointer object, const char* signal, Handler handler, GtkBackend& backend, WindowId id) {
  g_signal_connect_data(
      object, signal, G_CALLBACK(handler), new Watch{&backend, id},
      [](gpointer w, GClosure*) { delete static_cast<Watch*>(w); }, GConnectFlags{});
}

}  // namespace

void report_window_changes(GtkBackend& backend, WindowId id, GtkWidget* window,
                           GtkWidget* webview) {
  watch(window, "notify::is-active", on_active, backend, id);
  watch(window, "configure-event", on_configure, backend, id);
  watch(window, "notify::scale-factor", on_scale, backend, id);
  watch(webview, "load-changed", on_load, backend, id);
}

void report_theme_changes(GtkBackend& backend) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // Either property can change prefers_dark, so both are watched; a switch that changes both
  // publishes twice.
  for (const char* property :
       {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"})
    g_signal_connect(settings, property, G_CALLBACK(on_theme), &backend);
}

// Gives nothing for an id the backend does not know.
std::optional<WindowState> GtkBackend::window_state(WindowId id) {
  require_ui_thread();
  const NativeWindow* native = this->native(id);
  if (!native) return std::nullopt;
  GtkWidget* widget = native->window.get();
  auto* window = GTK_WINDOW(widget);
  WindowState s;
  const int scale = gtk_widget_get_scale_factor(widget);
  s.scale_factor = scale;
  if (const char* title = gtk_window_get_title(window)) s.title = title;
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // A window not yet realized has no GdkWindow. Its positions, outer size, window states and
  // monitor then keep the defaults of WindowState.
  if (gdk) {
    int x = 0, y = 0;
    // The origin is that of the window's own area, while the frame extents below take in the
    // window manager's frame, so the outer values include title bar and borders.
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
  s.focused = gtk_window_is_active(window);
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  // These two and always_on_top come from the backend's own record instead of from GTK.
  s.maximizable = native->maximizable;
  s.minimizable = native->minimizable;
  s.closable = gtk_window_get_deletable(window);
  s.visible = gtk_widget_get_visible(widget);
  s.enabled = gtk_widget_get_sensitive(widget);
  s.always_on_top = native->always_on_top;
  s.dark = prefers_dark();
  GtkWidget* view = native->webview.get();
  int dx = 0, dy = 0;
  // Finds where the view's top left corner lies within the window. A menu bar 30 logical pixels
  // high above it gives dy = 30, thus a y of 60 at scale 2.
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
  // Testing display first keeps GDK from being asked about a null one; the list is then empty.
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
    all.push_back(describe(gdk_display_get_monitor(display, i)));
  return all;
}

// The index counts in GDK's order, the same as in monitors(), so it can be used on that list. It
// is empty only when there is no display or no monitor.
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
  // GDK gives the pointer's place in logical pixels, so it is scaled by the monitor under it:
  // (100, 50) on a monitor of scale 2 gives (200, 100).
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {physical(x, scale), physical(y, scale)};
}

}  // namespace casement::gtk
