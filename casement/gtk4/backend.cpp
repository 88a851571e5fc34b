#include "gtk4/backend.hpp"

#include <memory>

#include "linux/display_loss.hpp"
#include "linux/renderer.hpp"
#include "linux/session_env.hpp"
// Xlib, after everything else: its macros (Bool, Status, ...) would rename their names.
#include <gdk/x11/gdkx.h>

namespace casement {

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

namespace gtk {
namespace {

GdkMonitor* first_monitor(GdkDisplay* display) {
  GListModel* monitors = gdk_display_get_monitors(display);
  auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  // The display's list keeps the monitor.
  if (monitor) g_object_unref(monitor);
  return monitor;
}

}  // namespace

GtkBackend::~GtkBackend() {
  if (m_toolkit.loop) g_main_loop_unref(m_toolkit.loop);
}

Result<void> GtkBackend::init(BackendEvents& events, const BackendSettings& settings) {
  if (auto started = begin_init(events, settings); !started) return started;
  const std::string& id = settings.app_identifier;
  if (!gtk_init_check()) {
    const char* name = g_getenv("WAYLAND_DISPLAY");
    if (!name) name = g_getenv("DISPLAY");
    return Error{std::string("cannot open display: ") + (name ? name : "")};
  }
  GdkDisplay* display = gdk_display_get_default();
  fail_on_display_loss(display);
  // The class's second part is the program's name with a capital unless it is set.
  if (!id.empty() && GDK_IS_X11_DISPLAY(display))
    gdk_x11_display_set_program_class(display, id.c_str());
  report_theme_changes(*this);
  m_toolkit.loop = g_main_loop_new(nullptr, FALSE);
  return {};
}

MonitorInfo GtkBackend::primary_monitor() {
  require_ui_thread();
  // GDK 4 names no primary monitor; the first is the one the desktop lists first.
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = first_monitor(display);
  if (!monitor) return {};
  GdkRectangle area;
  // Only X11 tells the work area (the monitor less the panels); elsewhere the whole monitor.
  if (GDK_IS_X11_DISPLAY(display))
    gdk_x11_monitor_get_workarea(monitor, &area);
  else
    gdk_monitor_get_geometry(monitor, &area);
  // GDK reports logical pixels; placement works in device pixels.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return {{std::int64_t{area.x} * scale, std::int64_t{area.y} * scale,
           std::int64_t{area.width} * scale, std::int64_t{area.height} * scale},
          static_cast<double>(scale)};
}

void GtkBackend::run_loop() {
  require_ui_thread();
  post([this] { guarded([this] { m_events->on_ready(); }); });
  m_running = true;
  g_main_loop_run(m_toolkit.loop);
  m_running = false;
}

void GtkBackend::quit_loop() {
  require_ui_thread();
  if (m_running) g_main_loop_quit(m_toolkit.loop);
}

}  // namespace gtk
}  // namespace casement
