#include "linux/display_loss.hpp"

#include <string>

#include "casement/fatal.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace casement::gtk {
namespace {

#ifdef GDK_WINDOWING_X11
// Xlib calls this on whichever thread met the broken connection, inside its own call, and ends
// the process itself should it return. Nothing may wind down from here: exit handlers and
// destructors could reach the dead connection again, and the web processes end by themselves
// once this process has gone.
int on_x_connection_lost(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  fatal_exit_now(std::string("error: the connection to the display ") + (name ? name : "") +
                 " was lost");
}
#endif

}  // namespace

void fail_on_display_loss(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  // The handler is one for the whole process; it replaces the one GDK installed as it opened
  // the display.
  if (GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(on_x_connection_lost);
#else
  (void)display;
#endif
}

}  // namespace casement::gtk
