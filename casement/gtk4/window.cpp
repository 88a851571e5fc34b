#include <cmath>

#include "gtk4/backend.hpp"
#include "gtk4/menu.hpp"
#include "gtk4/window_rules.hpp"
#include "linux/refocus.hpp"

namespace casement::gtk {
namespace {

// The window never closes by itself: the core decides after its listeners have been asked.
gboolean on_close_request(GtkWindow*, WindowHandle* h) {
  h->backend->guarded([h] { h->backend->events().on_close_requested(h->id); });
  return TRUE;
}

void on_destroy(GtkWidget*, WindowHandle* h) {
  h->backend->guarded([h] {
    h->backend->forget_window(h->id);
    h->backend->events().on_window_destroyed(h->id);
  });
}

// Ctrl+Shift+I opens WebKit's inspector, before the page sees the key: a page that takes every
// key must not keep its maker from the inspector.
gboolean on_inspector_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                          GtkWidget* webview) {
  const auto modifiers = state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return FALSE;
  if (gdk_keyval_to_upper(keyval) != GDK_KEY_I) return FALSE;
  webkit_web_inspector_show(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(webview)));
  return TRUE;
}

void on_active_changed(GtkWindow* window, GParamSpec*, GtkWidget* webview) {
  if (gtk_window_is_active(window)) refocus_page_later(webview);
}

int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

void refocus_after_menus(gpointer webview) { refocus_page_later(GTK_WIDGET(webview)); }

}  // namespace

Result<void> GtkBackend::create_window(const WindowSpec& spec) {
  require_ui_thread();
  const WindowSettings& settings = spec.settings;
  auto window_widget = GObjectPtr<GtkWidget>::retain(gtk_window_new());
  auto* window = GTK_WINDOW(window_widget.get());

  // The title is fixed: the page's own title is never followed.
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, to_pixels(settings.rect.width),
                              to_pixels(settings.rect.height));
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  // GTK 4 takes a window's icon by name from the icon theme, where the installed icons are
  // named after the application's identifier.
  if (!m_settings.app_identifier.empty())
    gtk_window_set_icon_name(window, m_settings.app_identifier.c_str());
  apply_window_rules(window, settings);

  auto webview = create_webview(spec);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_vexpand(webview.get(), TRUE);
  gtk_widget_set_hexpand(webview.get(), TRUE);
  // The window's smallest size is its content's: the limit is put on the box below the title.
  // GTK 4 keeps no largest size; under X11 the window rules state it.
  if (settings.min_size)
    gtk_widget_set_size_request(box, to_pixels(settings.min_size->width),
                                to_pixels(settings.min_size->height));
  // The web view lives as long as the window, which holds it.
  if (add_menu_bar(window, GTK_BOX(box)))
    when_menus_close(window, refocus_after_menus, webview.get());
  gtk_box_append(GTK_BOX(box), webview.get());
  gtk_window_set_child(window, box);
  refocus_page_when_loaded(webview.get());
  // The web view lives as long as the window, which holds it.
  g_signal_connect(window_widget.get(), "notify::is-active", G_CALLBACK(on_active_changed),
                   webview.get());
  if (inspector_offered) {
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(on_inspector_key), webview.get());
    gtk_widget_add_controller(window_widget.get(), keys);
  }
  connect(window_widget.get(), "close-request", on_close_request, *this, spec.id);
  connect(window_widget.get(), "destroy", on_destroy, *this, spec.id);

  start_window(spec, std::move(window_widget), std::move(webview));
  return {};
}

void GtkBackend::close_window(WindowId id) {
  require_ui_thread();
  auto it = m_windows.find(id);
  if (it == m_windows.end()) return;
  // GTK 4 emits "destroy", which tells the core, only once the window's last reference has
  // gone: the store lets go of its own before GTK's is dropped.
  GtkWindow* window = GTK_WINDOW(it->second.window.get());
  forget_window(id);
  gtk_window_destroy(window);
}

}  // namespace casement::gtk
