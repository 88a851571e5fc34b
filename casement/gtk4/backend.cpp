#include "gtk4/backend.hpp"

#include <glib-unix.h>

#include <csignal>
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

struct PostedTask {
  GtkBackend* backend;
  std::function<void()> task;
};

// A posted task fails the way a signal handler does: the loop stops and the failure travels on.
gboolean run_posted(gpointer data) {
  auto* posted = static_cast<PostedTask*>(data);
  posted->backend->guarded(posted->task);
  return G_SOURCE_REMOVE;
}

// The end of the session and a plain kill take the same path as Quit in the menu.
gboolean on_signal(gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  backend->guarded([backend] { backend->events().on_quit(); });
  return G_SOURCE_CONTINUE;
}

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
  m_events = &events;
  m_settings = settings;
  auto automation = automation_requested(*this);
  if (!automation) return automation.error();
  m_automation = *automation;
  // The environment is settled before WebKit reads it and its helper processes inherit it,
  // while no other thread runs.
  avoid_dmabuf_renderer_on_nvidia(kernel_modules_folder());
  prepare_session_environment();
  m_sandbox.start_probe();
  // GDK 4 names the windows after the program's name: the first part of the X window class
  // (WM_CLASS) and the Wayland application id. The desktop matches it with the desktop entry's.
  const std::string& id = settings.app_identifier;
  if (!id.empty()) g_set_prgname(id.c_str());
  if (!settings.app_name.empty()) g_set_application_name(settings.app_name.c_str());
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
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(signal, on_signal, this);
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

void GtkBackend::post(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask{this, std::move(task)},
                  [](gpointer data) { delete static_cast<PostedTask*>(data); });
}

}  // namespace gtk
}  // namespace casement
