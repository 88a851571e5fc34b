#pragma once

#include <gtk/gtk.h>
#if GTK_MAJOR_VERSION >= 4
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#include <algorithm>
#include <cstdint>
#include <utility>

#include "casement/window_event.hpp"
#include "core/backend.hpp"
#include "linux/theme.hpp"

// The window events both toolkits report alike. `Backend` is the backend's class: its
// `guarded(body)` runs a handler's body, `events()` reaches the core, `windows()` lists the
// windows by identifier.
namespace casement::gtk::window_events {

// A logical length in device pixels; negative lengths count as none.
inline std::int32_t physical(int logical, int scale) { return logical * scale; }
inline std::uint32_t physical_length(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(logical, 0) * scale);
}

template <typename Backend>
struct Watch {
  Backend* backend;
  WindowId id;
};

template <typename Backend>
void publish(Backend& backend, WindowId id, WindowEvent event) {
  backend.guarded([&] { backend.events().on_window_event(id, event); });
}

template <typename Backend>
void on_active(GtkWindow* window, GParamSpec*, Watch<Backend>* w) {
  publish(*w->backend, w->id,
          WindowEvent{gtk_window_is_active(window) ? WindowEvent::Kind::focused
                                                   : WindowEvent::Kind::blurred});
}

template <typename Backend>
void on_scale(GtkWidget* window, GParamSpec*, Watch<Backend>* w) {
  WindowEvent changed{WindowEvent::Kind::scale_changed};
  changed.scale = gtk_widget_get_scale_factor(window);
  publish(*w->backend, w->id, std::move(changed));
}

template <typename Backend>
void on_load(WebKitWebView*, WebKitLoadEvent event, Watch<Backend>* w) {
  if (event == WEBKIT_LOAD_COMMITTED)
    publish(*w->backend, w->id, WindowEvent{WindowEvent::Kind::page_changed});
}

template <typename Backend>
void on_theme(bool dark, void* data) {
  auto* backend = static_cast<Backend*>(data);
  WindowEvent changed{WindowEvent::Kind::theme_changed};
  changed.dark = dark;
  for (const auto& [id, native] : backend->windows()) publish(*backend, id, changed);
}

// Connects `handler` to `signal` of `object` with a watch of its own, freed with the connection.
template <typename Backend, typename Handler>
void watch(gpointer object, const char* signal, Handler handler, Backend& backend, WindowId id) {
  g_signal_connect_data(
      object, signal, G_CALLBACK(handler), new Watch<Backend>{&backend, id},
      [](gpointer w, GClosure*) { delete static_cast<Watch<Backend>*>(w); }, GConnectFlags{});
}

// Reports the window's focus, its scale and its web view's new pages.
template <typename Backend>
void report_focus_scale_and_pages(Backend& backend, WindowId id, GtkWidget* window,
                                  GtkWidget* webview) {
  watch(window, "notify::is-active", on_active<Backend>, backend, id);
  watch(window, "notify::scale-factor", on_scale<Backend>, backend, id);
  watch(webview, "load-changed", on_load<Backend>, backend, id);
}

// Fills in what both toolkits tell alike of a window: its title, its focus, what it allows and
// shows, and the desktop's theme.
template <typename Native>
void describe_window(WindowState& s, const Native& native) {
  GtkWidget* widget = native.window.get();
  auto* window = GTK_WINDOW(widget);
  if (const char* title = gtk_window_get_title(window)) s.title = title;
  s.focused = gtk_window_is_active(window);
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  s.maximizable = native.maximizable;
  s.minimizable = native.minimizable;
  s.closable = gtk_window_get_deletable(window);
  s.visible = gtk_widget_get_visible(widget);
  s.enabled = gtk_widget_get_sensitive(widget);
  s.always_on_top = native.always_on_top;
  s.dark = prefers_dark();
}

// Reports a change of the desktop's light or dark preference to every window.
template <typename Backend>
void report_theme(Backend& backend) {
  watch_theme(on_theme<Backend>, &backend);
}

}  // namespace casement::gtk::window_events
