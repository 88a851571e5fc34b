// A stand-in for the window-manager side of the GTK 4 backend (menu bar, window state, monitors,
// display loss) until its port lands: the program runs without a menu bar and reports no window
// changes.
#include "gtk4/backend.hpp"
#include "linux/display_loss.hpp"

namespace casement::gtk {

GtkWidget* GtkBackend::add_menu_bar(GtkWindow*, GtkBox*) { return nullptr; }

void report_window_changes(GtkBackend&, WindowId, GtkWidget*, GtkWidget*) {}

void report_theme_changes(GtkBackend&) {}

void fail_on_display_loss(GdkDisplay*) {}

std::optional<WindowState> GtkBackend::window_state(WindowId id) {
  if (!native(id)) return std::nullopt;
  return WindowState{};
}

std::vector<Monitor> GtkBackend::monitors() { return {}; }

std::optional<std::size_t> GtkBackend::primary_monitor_index() { return std::nullopt; }

PhysicalPosition GtkBackend::cursor_position() { return {}; }

}  // namespace casement::gtk
