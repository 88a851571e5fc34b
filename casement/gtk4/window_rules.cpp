#include "gtk4/window_rules.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "linux/window_events.hpp"
// Xlib, after everything else.
#include "gtk4/x11.hpp"

// A client states these itself under X11, on its window, where a window manager reads them when
// it maps the window. GDK 4 writes the window's size hints and state itself, from what it knows,
// which is none of them.
namespace casement::gtk {
namespace {

#ifdef GDK_WINDOWING_X11
using window_events::physical;

// X11 lengths are 16-bit: a side without a limit gets the greatest.
constexpr int unbounded_pixels = 32767;

struct Position {
  int x;
  int y;
};

// What one window asks, in logical pixels; kept by the window's "realize" handler.
struct Rules {
  GtkWidget* window = nullptr;
  std::optional<Position> position;
  std::optional<LogicalSize> max_size;
  bool above = false;
  bool below = false;
  bool skip_taskbar = false;
  bool focus = true;
  // While the window is realized: its X window, and the display's event handler that keeps the
  // largest size in its size hints.
  std::optional<XWindow> x;
  gulong x_handler = 0;
};

int device_limit(double logical, int scale) {
  const double pixels = logical * scale;
  return pixels >= unbounded_pixels ? unbounded_pixels : static_cast<int>(std::lround(pixels));
}

// Puts the largest size into `hints`, keeping a smaller one already there (GDK's own, for a
// window that may not be resized); says whether they changed.
bool limit_size(XSizeHints& hints, const LogicalSize& max, int scale) {
  int width = device_limit(max.width, scale), height = device_limit(max.height, scale);
  if (hints.flags & PMaxSize) {
    width = std::min(width, hints.max_width);
    height = std::min(height, hints.max_height);
    if (width == hints.max_width && height == hints.max_height) return false;
  }
  hints.flags |= PMaxSize;
  hints.max_width = width;
  hints.max_height = height;
  return true;
}

// GDK writes the size hints again once the window is laid out, and at later changes of its
// layout, without a largest size: each time, the limit goes back in.
gboolean on_x_event(GdkX11Display*, gpointer event, Rules* rules) {
  const auto* x_event = static_cast<const XEvent*>(event);
  if (!x_event || x_event->type != PropertyNotify || !rules->x ||
      x_event->xproperty.window != rules->x->xid || x_event->xproperty.atom != XA_WM_NORMAL_HINTS ||
      x_event->xproperty.state != PropertyNewValue)
    return FALSE;
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return FALSE;
  long supplied = 0;
  if (XGetWMNormalHints(rules->x->display, rules->x->xid, hints, &supplied) &&
      limit_size(*hints, *rules->max_size, gtk_widget_get_scale_factor(rules->window)))
    XSetWMNormalHints(rules->x->display, rules->x->xid, hints);
  XFree(hints);
  return FALSE;
}

// Adds the position, static gravity (which places the client area itself, not the window
// manager's frame), the measured minimum and the largest size to the size hints GDK has set at
// realization, and moves the window to the position. GDK adds the smallest size only after its
// first layout, once the window manager has mapped the window at the size asked for; measured
// here, the limit holds from the start.
void write_size_hints(const Rules& rules) {
  const XWindow& x = *rules.x;
  const int scale = gtk_widget_get_scale_factor(rules.window);
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  XGetWMNormalHints(x.display, x.xid, hints, &supplied);
  int min_width = 0, min_height = 0;
  gtk_widget_measure(rules.window, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, nullptr, nullptr,
                     nullptr);
  gtk_widget_measure(rules.window, GTK_ORIENTATION_VERTICAL, min_width, &min_height, nullptr,
                     nullptr, nullptr);
  if (!(hints->flags & PMinSize) && min_width > 0 && min_height > 0) {
    hints->flags |= PMinSize;
    hints->min_width = physical(min_width, scale);
    hints->min_height = physical(min_height, scale);
  }
  if (rules.position) {
    hints->flags |= USPosition | PPosition | PWinGravity;
    hints->x = physical(rules.position->x, scale);
    hints->y = physical(rules.position->y, scale);
    hints->win_gravity = StaticGravity;
  }
  if (rules.max_size) limit_size(*hints, *rules.max_size, scale);
  XSetWMNormalHints(x.display, x.xid, hints);
  XFree(hints);
  if (rules.position)
    XMoveWindow(x.display, x.xid, physical(rules.position->x, scale),
                physical(rules.position->y, scale));
}

void on_realize(GtkWidget* window, Rules* rules) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  rules->x = x_window(window);
  if (!rules->x) return;
  if (rules->position || rules->max_size) write_size_hints(*rules);
  if (rules->max_size)
    rules->x_handler =
        g_signal_connect(gdk_surface_get_display(surface), "xevent", G_CALLBACK(on_x_event), rules);
  // GDK keeps these two in what it writes as it maps the window. A user time of 0 says that no
  // user asked for the window, which a window manager then does not focus.
  if (rules->skip_taskbar) gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
  if (!rules->focus) gdk_x11_surface_set_user_time(surface, 0);
}

// GDK writes the window's state as it maps it, over anything set on it before; the stacking goes
// in right behind, before the map request can reach the window manager in another request, and
// is asked of the window manager too, in case it has read the state already.
void on_map(GtkWidget*, Rules* rules) {
  if (!rules->x || !(rules->above || rules->below)) return;
  Display* display = rules->x->display;
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom stacking =
      XInternAtom(display, rules->above ? "_NET_WM_STATE_ABOVE" : "_NET_WM_STATE_BELOW", False);
  XChangeProperty(display, rules->x->xid, state, XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&stacking), 1);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = rules->x->xid;
  message.xclient.message_type = state;
  message.xclient.format = 32;
  message.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
  message.xclient.data.l[1] = static_cast<long>(stacking);
  message.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XFlush(display);
}

void on_unrealize(GtkWidget* window, Rules* rules) {
  if (rules->x_handler)
    g_signal_handler_disconnect(gtk_widget_get_display(window), rules->x_handler);
  rules->x_handler = 0;
  rules->x.reset();
}
#endif

}  // namespace

void apply_window_rules(GtkWindow* window, const WindowSettings& settings) {
#ifdef GDK_WINDOWING_X11
  auto rules = std::make_unique<Rules>();
  rules->window = GTK_WIDGET(window);
  if (settings.positioned)
    rules->position = Position{static_cast<int>(std::lround(settings.rect.x)),
                               static_cast<int>(std::lround(settings.rect.y))};
  rules->max_size = settings.max_size;
  rules->above = settings.always_on_top;
  rules->below = settings.always_on_bottom;
  rules->skip_taskbar = settings.skip_taskbar;
  rules->focus = settings.focus;
  if (!rules->position && !rules->max_size && !rules->above && !rules->below &&
      !rules->skip_taskbar && rules->focus)
    return;
  // Freed with the window's handlers, after its unrealization.
  Rules* kept = rules.release();
  g_signal_connect(window, "map", G_CALLBACK(on_map), kept);
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), kept);
  g_signal_connect_data(
      window, "realize", G_CALLBACK(on_realize), kept,
      [](gpointer r, GClosure*) { delete static_cast<Rules*>(r); }, G_CONNECT_DEFAULT);
  if (gtk_widget_get_realized(GTK_WIDGET(window))) on_realize(GTK_WIDGET(window), kept);
#else
  (void)window;
  (void)settings;
#endif
}

}  // namespace casement::gtk
