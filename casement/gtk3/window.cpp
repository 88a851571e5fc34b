#include <cmath>

#include "gtk3/backend.hpp"
#include "linux/refocus.hpp"

namespace casement::gtk {
namespace {

// The window never closes by itself: the core decides after its listeners have been asked.
gboolean on_delete(GtkWidget*, GdkEvent*, WindowHandle* h) {
  h->backend->guarded([h] { h->backend->events().on_close_requested(h->id); });
  return TRUE;
}

void on_destroy(GtkWidget*, WindowHandle* h) {
  h->backend->guarded([h] {
    h->backend->forget_window(h->id);
    h->backend->events().on_window_destroyed(h->id);
  });
}

// Ctrl+Shift+I opens WebKit's inspector for the window's web view.
bool show_inspector_on_key(const GdkEventKey* event, GtkWidget* webview) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return false;
  if (gdk_keyval_to_upper(event->keyval) != GDK_KEY_I) return false;
  webkit_web_inspector_show(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(webview)));
  return true;
}

// Keys go to the page first; only what it leaves unhandled reaches the menu's shortcuts. WebKit
// claims every key at once and, when the page did not handle it, sends it through the window
// again, marked to pass the web view by; the second time it ends at the shortcuts.
// The key stops here even when nothing took it: GtkWindow's own handler, which would run next,
// offers it to the web view once more, past the spent mark, and WebKit would send it to the page
// as a new key, and back, without end; a menu opened meanwhile would close at the next Escape.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, GtkWidget* webview) {
  auto* window = GTK_WINDOW(widget);
  // Before the page: a page that takes every key must not keep its maker from the inspector.
  if (inspector_offered && show_inspector_on_key(event, webview)) return TRUE;
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (gtk_window_activate_key(window, event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return TRUE;
}

void on_menu_closed(GtkMenuShell*, GtkWidget* webview) { refocus_page_later(webview); }

void on_active_changed(GtkWindow* window, GParamSpec*, GtkWidget* webview) {
  if (gtk_window_is_active(window)) refocus_page_later(webview);
}

int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

GObjectPtr<GdkPixbuf> icon_pixbuf(const RgbaImage& icon) {
  if (icon.width == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) return {};
  // The pixels are static data of the manifest, so the pixbuf may borrow them.
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
}

int limit_pixels(double logical) { return logical >= G_MAXINT ? G_MAXINT : to_pixels(logical); }

void apply_size_limits(GtkWindow* window, const WindowSettings& settings) {
  GdkGeometry geometry{};
  int hints = 0;
  if (settings.min_size) {
    geometry.min_width = to_pixels(settings.min_size->width);
    geometry.min_height = to_pixels(settings.min_size->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.max_size) {
    geometry.max_width = limit_pixels(settings.max_size->width);
    geometry.max_height = limit_pixels(settings.max_size->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
}

}  // namespace

Result<void> GtkBackend::create_window(const WindowSpec& spec) {
  require_ui_thread();
  const WindowSettings& settings = spec.settings;
  auto window_widget = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* window = GTK_WINDOW(window_widget.get());

  // The title is fixed: the page's own title is never followed.
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, to_pixels(settings.rect.width),
                              to_pixels(settings.rect.height));
  apply_size_limits(window, settings);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_keep_below(window, settings.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  gtk_window_set_accept_focus(window, settings.focusable);
  gtk_window_set_focus_on_map(window, settings.focus);
  if (settings.positioned) {
    // Static gravity places the client area itself, not the window manager's frame.
    gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
    gtk_window_move(window, to_pixels(settings.rect.x), to_pixels(settings.rect.y));
  }
  if (auto icon = icon_pixbuf(spec.icon)) gtk_window_set_icon(window, icon.get());

  auto webview = create_webview(spec);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(box), webview.get(), TRUE, TRUE, 0);
  GtkWidget* menu_bar = add_menu_bar(window, GTK_BOX(box));
  gtk_container_add(GTK_CONTAINER(window), box);
  // The web view lives as long as the window, which holds it.
  if (menu_bar) g_signal_connect(menu_bar, "deactivate", G_CALLBACK(on_menu_closed), webview.get());
  refocus_page_when_loaded(webview.get());
  g_signal_connect(window_widget.get(), "notify::is-active", G_CALLBACK(on_active_changed),
                   webview.get());

  g_signal_connect(window_widget.get(), "key-press-event", G_CALLBACK(on_key_press), webview.get());
  connect(window_widget.get(), "delete-event", on_delete, *this, spec.id);
  connect(window_widget.get(), "destroy", on_destroy, *this, spec.id);

  // GTK 3 makes widgets hidden: the window's own showing follows its settings.
  gtk_widget_show_all(box);
  start_window(spec, std::move(window_widget), std::move(webview));
  return {};
}

void GtkBackend::close_window(WindowId id) {
  require_ui_thread();
  auto it = m_windows.find(id);
  if (it == m_windows.end()) return;
  // Destroying emits "destroy", which forgets the window and tells the core.
  gtk_widget_destroy(it->second.window.get());
}

}  // namespace casement::gtk
