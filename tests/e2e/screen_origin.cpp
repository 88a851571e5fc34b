// Apart from the rest of the driver: GTK 4 reaches the X window only through GDK's X11 header,
// which brings Xlib's macros with it.
#include "driver.hpp"

#if GTK_MAJOR_VERSION >= 4
#include <gdk/x11/gdkx.h>
#endif

namespace e2e {

#if GTK_MAJOR_VERSION >= 4
namespace {

::Display* x_display(GdkSurface* surface) {
  return gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
}

}  // namespace
#endif

std::pair<int, int> screen_origin(GtkWidget* widget) {
  const auto [x, y] = position_in_window(widget);
#if GTK_MAJOR_VERSION >= 4
  // The window's surface may be larger than the window (client-side shadows): the transform is
  // where the window lies on it. GDK 4 gives no root position, so the X server is asked.
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = gtk_native_get_surface(native);
  double shadow_x = 0, shadow_y = 0;
  gtk_native_get_surface_transform(native, &shadow_x, &shadow_y);
  const int scale = gdk_surface_get_scale_factor(surface);
  ::Display* display = x_display(surface);
  int root_x = 0, root_y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0,
                        &root_x, &root_y, &child);
  return {root_x + (int(shadow_x) + x) * scale, root_y + (int(shadow_y) + y) * scale};
#else
  int root_x = 0, root_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &root_x, &root_y);
  return {root_x + x, root_y + y};
#endif
}

}  // namespace e2e
