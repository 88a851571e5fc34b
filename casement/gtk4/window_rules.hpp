#pragma once

#include <gtk/gtk.h>

#include "core/backend.hpp"

namespace casement::gtk {

// Asks the window manager for what `settings` say of `window` that GTK 4 has no call for: its
// position, its largest size, staying above or below other windows, staying off the task bar,
// not taking the focus when shown, and never taking the keyboard focus. Call before showing the
// window. Under X11 only: Wayland
// has no protocol for any of them, and a compositor places windows itself.
void apply_window_rules(GtkWindow* window, const WindowSettings& settings);

}  // namespace casement::gtk
