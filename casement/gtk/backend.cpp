/*
 * Runs the GTK main loop for the core and measures the primary monitor. init() has to succeed
 * first, since it opens the display and stores the event receiver. run_loop() then blocks until
 * quit_loop(), running work given to post() as one-shot sources.
 */
#include "gtk/backend.hpp"

#include <memory>

namespace casement {

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

namespace gtk {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

// Frees the task whether or not it ran.
void free_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

GtkBackend::~GtkBackend() = default;

Result<void> GtkBackend::init(BackendEvents& events, const BackendSettings& settings) {
  m_events = &events;
  m_settings = settings;
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* name = g_getenv("DISPLAY");
    return Error{std::string("cannot open display: ") + (name ? name : "")};
  }
  return {};
}

MonitorInfo GtkBackend::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // GDK reports the work area in logical pixels; placement works in device pixels.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // Widened before multiplying, so a large area cannot overflow int: 1920 by 1040 at scale 2 gives
  // 3840 by 2080.
  return {{std::int64_t{area.x} * scale, std::int64_t{area.y} * scale,
           std::int64_t{area.width} * scale, std::int64_t{area.height} * scale},
          static_cast<double>(scale)};
}

void GtkBackend::run_loop() {
  // Queued before gtk_main() blocks, so on_ready arrives as a task of the running loop and may
  // already call quit_loop().
  post([this] { guarded([this] { m_events->on_ready(); }); });
  m_running = true;
  gtk_main();
  m_running = false;
}

void GtkBackend::quit_loop() {
  if (m_running && gtk_main_level() > 0) gtk_main_quit();
}

void GtkBackend::post(std::function<void()> task) {
  // Default priority, above that of ordinary idle sources, keeps tasks from waiting behind
  // redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), free_task);
}

}  // namespace gtk
}  // namespace casement
