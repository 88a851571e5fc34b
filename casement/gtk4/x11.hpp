#pragma once

// The X11 side of GDK 4's windows, where GDK 4 has no call of its own. Included after every other
// header: Xlib's macros (Bool, Status, ...) would rename their names.
#include <gtk/gtk.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

#include <optional>

namespace casement::gtk {

struct XWindow {
  Display* display;
  Window xid;
};

// The X11 window of a realized window, or nothing (under Wayland, or not yet realized).
inline std::optional<XWindow> x_window(GtkWidget* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  return XWindow{gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)),
                 gdk_x11_surface_get_xid(surface)};
}

}  // namespace casement::gtk
#endif
