#include "gtk4/backend.hpp"

#include <memory>
#include <string>

#include <gdk/wayland/gdkwayland.h>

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

// GTK 4's accessible application, the root that screen readers list, answers with the program's
// name whenever it is asked, where GDK names each window after the program's name once, as its
// surface is made: the X window class as the window is realized, the Wayland application id as
// it is mapped. The windows are named after the identifier, so that the desktop matches them
// with the desktop entry, and the application after the product, as the desktop shows it: the
// program's name is the product's but, under Wayland, from a window's realizing to its mapping;
// under X11 the window's class is set anew once it is realized.
constexpr const char* names_key = "casement-program-names";

struct ProgramNames {
  std::string identifier;
  std::string product;
};

void on_window_realize(GtkWidget* window, const ProgramNames* names) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (GDK_IS_X11_SURFACE(surface)) {
    char* id = const_cast<char*>(names->identifier.c_str());
    XClassHint hint{id, id};
    XSetClassHint(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)),
                  gdk_x11_surface_get_xid(surface), &hint);
  } else {
    g_set_prgname(names->identifier.c_str());
  }
}

void name_program_after_product(GtkWidget*, const ProgramNames* names) {
  g_set_prgname(names->product.c_str());
}

// A window shown again keeps its surface, which is not realized anew, and GDK has just named its
// new Wayland toplevel after the product: it is renamed before it has drawn anything, so the
// compositor maps it under the identifier.
void on_window_map(GtkWidget* window, const ProgramNames* names) {
  name_program_after_product(window, names);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (GDK_IS_WAYLAND_TOPLEVEL(surface))
    gdk_wayland_toplevel_set_application_id(GDK_TOPLEVEL(surface), names->identifier.c_str());
}

void name_new_windows(GListModel* toplevels, guint position, guint, guint added,
                      const BackendSettings* settings) {
  for (guint i = position; i < position + added; ++i) {
    auto* window = static_cast<GObject*>(g_list_model_get_item(toplevels, i));
    // The list also changes when windows only move in it. Each window keeps its own copy of the
    // names for as long as it lives.
    if (!g_object_get_data(window, names_key)) {
      auto* names = new ProgramNames{settings->app_identifier, settings->app_name};
      g_object_set_data_full(window, names_key, names,
                             [](gpointer data) { delete static_cast<ProgramNames*>(data); });
      g_signal_connect(window, "realize", G_CALLBACK(on_window_realize), names);
      g_signal_connect(window, "map", G_CALLBACK(on_window_map), names);
      // A window realized and never shown.
      g_signal_connect(window, "unrealize", G_CALLBACK(name_program_after_product), names);
    }
    g_object_unref(window);
  }
}

// GDK has named its own leader window after the identifier as the display opened. WebKit names
// the sandbox of each web process it starts, which the desktop's portals know the page by, after
// the default application's identifier, else after the program's name: a default application,
// never registered on the bus, keeps the identifier there.
void name_application_after_product(const BackendSettings& settings, Toolkit& toolkit) {
  toolkit.application = GObjectPtr<GApplication>::adopt(
      g_application_new(settings.app_identifier.c_str(), G_APPLICATION_NON_UNIQUE));
  g_application_set_default(toolkit.application.get());
  GListModel* toplevels = gtk_window_get_toplevels();
  name_new_windows(toplevels, 0, 0, g_list_model_get_n_items(toplevels), &settings);
  toolkit.toplevels_watch =
      g_signal_connect(toplevels, "items-changed", G_CALLBACK(name_new_windows),
                       const_cast<BackendSettings*>(&settings));
  g_set_prgname(settings.app_name.c_str());
}

}  // namespace

GtkBackend::~GtkBackend() {
  if (m_toolkit.loop) g_main_loop_unref(m_toolkit.loop);
  if (m_toolkit.toplevels_watch)
    g_signal_handler_disconnect(gtk_window_get_toplevels(), m_toolkit.toplevels_watch);
  if (m_toolkit.application) g_application_set_default(nullptr);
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
  if (g_application_id_is_valid(id.c_str()) && !m_settings.app_name.empty())
    name_application_after_product(m_settings, m_toolkit);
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
