#pragma once

#include <gtk/gtk.h>

namespace casement::gtk {

// Places the client area of `window` at (`x`, `y`) of the screen, in logical pixels, when it
// is first shown; call before showing it. Under X11 only: a Wayland compositor places windows
// itself, and GTK 4 offers no way to move one.
void place_window(GtkWindow* window, int x, int y);

}  // namespace casement::gtk
