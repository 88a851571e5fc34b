// A stand-in for the window-manager side of the GTK 4 backend (window state, monitors, the
// pointer, the desktop's theme) until its port lands: the program reports no window changes.
#include "gtk4/backend.hpp"

namespace casement::gtk {

void report_window_changes(GtkBackend&, WindowId, GtkWidget*, GtkWidget*) {}

void report_theme_changes(GtkBackend&) {}

std::optional<WindowState> GtkBackend::window_state(WindowId id) {
  if (!native(id)) return std::nullopt;
  return WindowState{};
}

std::vector<Monitor> GtkBackend::monitors() { return {}; }

std::optional<std::size_t> GtkBackend::primary_monitor_index() { return std::nullopt; }

PhysicalPosition GtkBackend::cursor_position() { return {}; }

}  // namespace casement::gtk
