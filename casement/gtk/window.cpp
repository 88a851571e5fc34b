/*
 * Builds the native window for a window spec and tears it down again. create_window() sets title,
 * limits and hints, puts the web view and menu bar in a box, connects the signals and stores the
 * window under its id. A user's close request is merely passed to the core; close_window()
 * destroys the window, and the destroy signal drops the record and then informs the core.
 */
#include <cmath>

#include "gtk/backend.hpp"

namespace casement::gtk {
namespace {

// The window never closes by itself: the core decides after its listeners have been asked.
gboolean on_delete(GtkWidget*, GdkEvent*, WindowHandle* h) {
  h->backend->guarded([h] { h->backend->events().on_close_requested(h->id); });
  return TRUE;
}

void on_destroy(GtkWidget*, WindowHandle* h) {
  h->backend->guarded([h] {
    // Forgotten first, so the core's handler runs when the backend has already let the window go.
    h->backend->forget_window(h->id);
    h->backend->events().on_window_destroyed(h->id);
  });
}

// Rounds to the nearest integer, halves away from zero: 799.5 becomes 800, where a plain cast
// would give 799.
int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

GObjectPtr<GdkPixbuf> icon_pixbuf(const RgbaImage& icon) {
  // Four bytes per pixel: a 32 by 32 icon needs 4096. With less data the result is empty and the
  // caller sets no icon.
  if (icon.width == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) return {};
  // The pixels are static data of the manifest, so the pixbuf may borrow them.
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
}

void apply_size_limits(GtkWindow* window, const WindowEntry& entry) {
  GdkGeometry geometry{};
  int hints = 0;
  if (entry.min_width || entry.min_height) {
    geometry.min_width = to_pixels(entry.min_width.value_or(0));
    geometry.min_height = to_pixels(entry.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (entry.max_width || entry.max_height) {
    // A side without a limit gets the largest int, because the hint covers both sides: max_width
    // 800 alone yields 800 by G_MAXINT.
    geometry.max_width = entry.max_width ? to_pixels(*entry.max_width) : G_MAXINT;
    geometry.max_height = entry.max_height ? to_pixels(*entry.max_height) : G_MAXINT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
}

}  // namespace

Result<void> GtkBackend::create_window(const WindowSpec& spec) {
  const WindowEntry& entry = *spec.entry;
  auto window_widget = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* window = GTK_WINDOW(window_widget.get());

  // The title is fixed: the page's own title is never followed.
  gtk_window_set_title(window, entry.title.c_str());
  gtk_window_set_default_size(window, to_pixels(spec.rect.width), to_pixels(spec.rect.height));
  apply_size_limits(window, entry);
  gtk_window_set_resizable(window, entry.resizable);
  gtk_window_set_decorated(window, entry.decorations);
  gtk_window_set_deletable(window, entry.closable);
  gtk_window_set_keep_above(window, entry.always_on_top);
  gtk_window_set_keep_below(window, entry.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, entry.skip_taskbar);
  gtk_window_set_accept_focus(window, entry.focusable);
  gtk_window_set_focus_on_map(window, entry.focus);
  if (spec.positioned) {
    // Static gravity places the client area itself, not the window manager's frame.
    gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
    gtk_window_move(window, to_pixels(spec.rect.x), to_pixels(spec.rect.y));
  }
  if (auto icon = icon_pixbuf(spec.icon)) gtk_window_set_icon(window, icon.get());

  auto webview = create_webview(spec);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(box), webview.get(), TRUE, TRUE, 0);
  add_menu_bar(window, GTK_BOX(box));
  gtk_container_add(GTK_CONTAINER(window), box);

  connect(window_widget.get(), "delete-event", on_delete, *this, spec.id);
  connect(window_widget.get(), "destroy", on_destroy, *this, spec.id);

  if (entry.maximized) gtk_window_maximize(window);
  if (entry.fullscreen) gtk_window_fullscreen(window);
  // Shows the contents but not the window itself, so an entry that is not visible stays hidden
  // with its contents ready.
  gtk_widget_show_all(box);
  if (entry.visible) gtk_widget_show(window_widget.get());
  gtk_widget_grab_focus(webview.get());

  // Comes last because both pointers move into the map, where close_window() finds the window.
  m_windows.emplace(spec.id, NativeWindow{std::move(window_widget), std::move(webview)});
  return {};
}

// An id that is not in the map is ignored. The destroy handler runs inside gtk_widget_destroy(),
// so `it` must not be used after that call.
void GtkBackend::close_window(WindowId id) {
  auto it = m_windows.find(id);
  if (it == m_windows.end()) return;
  // Destroying emits "destroy", which forgets the window and tells the core.
  gtk_widget_destroy(it->second.window.get());
}

}  // namespace casement::gtk
