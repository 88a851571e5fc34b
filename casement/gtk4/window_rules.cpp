#include "gtk4/window_rules.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "linux/window_events.hpp"
// Xlib, after everything else.
#include "gtk4/x11.hpp"

// A client states these itself under X11, on its window, where a window manager reads them when
// it maps the window. GDK 4 writes the window's size hints, its WM hints and its state itself,
// from what it knows, which is none of them.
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
  bool focusable = true;
  // While the window is realized: its X window, and the display's event handler that keeps the
  // largest size in its size hints and the input field in its WM hints.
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

void keep_size_limit(const Rules& rules) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  if (XGetWMNormalHints(rules.x->display, rules.x->xid, hints, &supplied) &&
      limit_size(*hints, *rules.max_size, gtk_widget_get_scale_factor(rules.window)))
    XSetWMNormalHints(rules.x->display, rules.x->xid, hints);
  XFree(hints);
}

// A window that takes no focus says so in its WM hints' input field, as GTK 3 writes it: the
// window manager then never gives it the focus. The rest of the hints are GDK's (its state, its
// group, its urgency) and stay as GDK wrote them.
void keep_input_hint(const Rules& rules) {
  XWMHints* hints = XGetWMHints(rules.x->display, rules.x->xid);
  if (!hints) return;
  if (!(hints->flags & InputHint) || hints->input) {
    hints->flags |= InputHint;
    hints->input = False;
    XSetWMHints(rules.x->display, rules.x->xid, hints);
  }
  XFree(hints);
}

// The window manager asks a window that names WM_TAKE_FOCUS among its protocols, as GDK's do,
// to take the focus itself when the window is clicked or activated, and GDK takes it whatever
// the input field says. GTK 3 leaves the protocol named and turns the message down when the
// window takes no focus; so does this, by keeping the message from GDK.
bool is_take_focus(const XEvent& event, const Rules& rules) {
  if (event.type != ClientMessage || event.xclient.window != rules.x->xid ||
      event.xclient.format != 32)
    return false;
  Display* display = rules.x->display;
  return event.xclient.message_type == XInternAtom(display, "WM_PROTOCOLS", False) &&
         static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(display, "WM_TAKE_FOCUS", False);
}

// GDK writes the size hints again once the window is laid out, and at later changes of its
// layout, without a largest size; it writes the WM hints at each map and at each change of what
// they hold, with input True. Each time, what the window asked goes back in; the property
// notice of that write, which then changes nothing, is left alone.
gboolean on_x_event(GdkX11Display*, gpointer event, Rules* rules) {
  const auto* x_event = static_cast<const XEvent*>(event);
  if (!x_event || !rules->x) return FALSE;
  if (!rules->focusable && is_take_focus(*x_event, *rules)) return TRUE;
  if (x_event->type != PropertyNotify || x_event->xproperty.window != rules->x->xid ||
      x_event->xproperty.state != PropertyNewValue)
    return FALSE;
  if (x_event->xproperty.atom == XA_WM_NORMAL_HINTS && rules->max_size) keep_size_limit(*rules);
  if (x_event->xproperty.atom == XA_WM_HINTS && !rules->focusable) keep_input_hint(*rules);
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
  if (rules->max_size || !rules->focusable)
    rules->x_handler =
        g_signal_connect(gdk_surface_get_display(surface), "xevent", G_CALLBACK(on_x_event), rules);
  // GDK keeps these two in what it writes as it maps the window. A user time of 0 says that no
  // user asked for the window, which a window manager then does not focus. A window that takes
  // no focus has it too: the window manager reads GDK's WM hints, input True, as it maps the
  // window, before the input field can go back in, and would focus it then.
  if (rules->skip_taskbar) gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
  if (!rules->focus || !rules->focusable) gdk_x11_surface_set_user_time(surface, 0);
}

// GDK writes the window's state as it maps it, over anything set on it before; the stacking goes
// in right behind, before the map request can reach the window manager in another request, and
// is asked of the window manager too, in case it has read the state already.
void state_stacking(const Rules& rules) {
  Display* display = rules.x->display;
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom stacking =
      XInternAtom(display, rules.above ? "_NET_WM_STATE_ABOVE" : "_NET_WM_STATE_BELOW", False);
  XChangeProperty(display, rules.x->xid, state, XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&stacking), 1);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = rules.x->xid;
  message.xclient.message_type = state;
  message.xclient.format = 32;
  message.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
  message.xclient.data.l[1] = static_cast<long>(stacking);
  message.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XFlush(display);
}

// GDK writes the WM hints as it maps the window too. The input field goes back in here, before
// presenting the window asks the window manager to activate it, which it would do by giving the
// window the focus while the hints said input True; the property notice that follows finds it
// in place. Reading the hints waits for the X server, so the stacking goes first.
void on_map(GtkWidget*, Rules* rules) {
  if (!rules->x) return;
  if (rules->above || rules->below) state_stacking(*rules);
  if (!rules->focusable) keep_input_hint(*rules);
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
  rules->focusable = settings.focusable;
  if (!rules->position && !rules->max_size && !rules->above && !rules->below &&
      !rules->skip_taskbar && rules->focus && rules->focusable)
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
