#pragma once

#include <gdk/gdk.h>

namespace casement::gtk {

// Takes the loss of `display`'s connection (the X server gone) onto the program's failure path:
// one line on standard error saying the display was lost, then status 101, where GDK's own
// handler ends the process with status 1. Under Wayland GDK ends the process itself and offers
// no hook; there this does nothing. Once, after GTK has opened the display; UI thread.
void fail_on_display_loss(GdkDisplay* display);

}  // namespace casement::gtk
