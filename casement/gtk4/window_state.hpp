#pragma once

#include <gtk/gtk.h>

#include "core/backend.hpp"

namespace casement::gtk {

class GtkBackend;

// Places the client area of `window` at (`x`, `y`) of the screen, in logical pixels, when it
// is first shown; call before showing it. Under X11 only: a Wayland compositor places windows
// itself, and GTK 4 offers no way to move one.
void place_window(GtkWindow* window, int x, int y);

// Reports the window's focus, moves, resizes, scale and new pages to the core as window events.
// Moves are known under X11 only.
void report_window_changes(GtkBackend& backend, WindowId id, GtkWidget* window, GtkWidget* webview);

// Reports a change of the desktop's light or dark preference to every window.
void report_theme_changes(GtkBackend& backend);

}  // namespace casement::gtk
