#include "gtk3/backend.hpp"

#include <memory>

#include "linux/display_loss.hpp"
#include "linux/renderer.hpp"
#include "linux/session_env.hpp"

namespace casement {

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

namespace gtk {
namespace {

const char* application_name(AtkObject*) { return g_get_application_name(); }

// GTK's accessible application, the root that screen readers list, answers with the program's
// name, which is the identifier here so that the desktop can match the windows; its name is
// read on every request and cannot be set. The root's class (one object of it per process)
// answers with the name the desktop shows instead.
void name_accessible_application() {
  AtkObject* root = atk_get_root();
  if (root) ATK_OBJECT_GET_CLASS(root)->get_name = application_name;
}

}  // namespace

GtkBackend::~GtkBackend() = default;

Result<void> GtkBackend::init(BackendEvents& events, const BackendSettings& settings) {
  if (auto started = begin_init(events, settings); !started) return started;
  const std::string& id = settings.app_identifier;
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* name = g_getenv("DISPLAY");
    return Error{std::string("cannot open display: ") + (name ? name : "")};
  }
  fail_on_display_loss(gdk_display_get_default());
  // GTK's start sets the class from the program's name with a capital; it is kept as it is.
  if (!id.empty()) gdk_set_program_class(id.c_str());
  if (!settings.app_name.empty()) name_accessible_application();
  report_theme_changes(*this);
  return {};
}

MonitorInfo GtkBackend::primary_monitor() {
  require_ui_thread();
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // GDK reports the work area in logical pixels; placement works in device pixels.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return {{std::int64_t{area.x} * scale, std::int64_t{area.y} * scale,
           std::int64_t{area.width} * scale, std::int64_t{area.height} * scale},
          static_cast<double>(scale)};
}

void GtkBackend::run_loop() {
  require_ui_thread();
  post([this] { guarded([this] { m_events->on_ready(); }); });
  m_running = true;
  gtk_main();
  m_running = false;
}

void GtkBackend::quit_loop() {
  require_ui_thread();
  if (m_running && gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace gtk
}  // namespace casement
