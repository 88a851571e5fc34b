#include "gtk3/menu.hpp"

#include <optional>
#include <vector>

#include "gtk3/backend.hpp"
#include "linux/menu_actions.hpp"
#include "linux/menu_layout.hpp"

namespace casement::gtk {
namespace {

using K = PredefinedKind;

struct ItemAction {
  GtkBackend* backend;
  K kind;
  std::optional<AboutInfo> about;
};

void free_action(gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }

// One About dialog at a time, as the system's About panel; cleared when the dialog goes.
GtkWidget* about_dialog = nullptr;

void close_about(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

void on_activate(GtkMenuItem*, ItemAction* action) {
  action->backend->guarded([action] { act(*action->backend, action->kind, action->about); });
}

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers{};
};

std::optional<Accelerator> accelerator(const MenuItem& item) {
  if (item.kind == K::toggle_full_screen) return Accelerator{GDK_KEY_F11, GdkModifierType{}};
  if (!item.shortcut) return std::nullopt;
  const guint key = gdk_keyval_from_name(item.shortcut->key.c_str());
  if (key == GDK_KEY_VoidSymbol) return std::nullopt;
  const Modifiers& m = item.shortcut->modifiers;
  int mask = 0;
  if (m.command) mask |= GDK_CONTROL_MASK;
  if (m.shift) mask |= GDK_SHIFT_MASK;
  if (m.alt) mask |= GDK_MOD1_MASK;
  if (m.control) mask |= GDK_SUPER_MASK;
  return Accelerator{key, GdkModifierType(mask)};
}

GtkWidget* build_item(GtkBackend& backend, const MenuItem& item, GtkAccelGroup* accel_group) {
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(with_mnemonic_marker(item.text, '_').c_str());
  gtk_widget_set_name(widget, item.id.c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  if (auto accel = accelerator(item))
    gtk_widget_add_accelerator(widget, "activate", accel_group, accel->key, accel->modifiers,
                               GTK_ACCEL_VISIBLE);
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate),
                        new ItemAction{&backend, item.kind, item.about}, free_action,
                        GConnectFlags{});
  return widget;
}

}  // namespace

void show_about(GtkBackend& backend, const AboutInfo& info) {
  if (!about_dialog) {
    about_dialog = new_about_dialog(info);
    g_object_add_weak_pointer(G_OBJECT(about_dialog), reinterpret_cast<gpointer*>(&about_dialog));
    g_signal_connect(about_dialog, "response", G_CALLBACK(close_about), nullptr);
  }
  if (const NativeWindow* focused = backend.focused_window()) {
    auto* parent = GTK_WINDOW(focused->window.get());
    gtk_window_set_transient_for(GTK_WINDOW(about_dialog), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about_dialog), TRUE);
    // The application's icon, as the system's About panel shows it; GTK would show a
    // missing-image placeholder instead.
    if (GdkPixbuf* icon = gtk_window_get_icon(parent))
      gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about_dialog), icon);
  }
  gtk_window_present(GTK_WINDOW(about_dialog));
}

void minimize_all(GtkBackend& backend) {
  for (const auto& [id, native] : backend.windows())
    gtk_window_iconify(GTK_WINDOW(native.window.get()));
  if (about_dialog) gtk_window_iconify(GTK_WINDOW(about_dialog));
}

void minimize(GtkWindow* window) { gtk_window_iconify(window); }

void toggle_full_screen(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN))
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

GtkWidget* GtkBackend::add_menu_bar(GtkWindow* window, GtkBox* box) {
  if (!m_menu) return nullptr;
  GtkWidget* bar = build_menu_bar(*this, *m_menu, window);
  gtk_box_pack_start(box, bar, FALSE, FALSE, 0);
  return bar;
}

GtkWidget* build_menu_bar(GtkBackend& backend, const MenuModel& model, GtkWindow* window) {
  const auto accel_group = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window, accel_group.get());

  GtkWidget* bar = gtk_menu_bar_new();
  for (const ShownMenu& shown : shown_menus(model)) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& group : shown.groups) {
      if (&group != &shown.groups.front())
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      for (const MenuItem* item : group)
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(backend, *item, accel_group.get()));
    }
    GtkWidget* title = gtk_menu_item_new_with_mnemonic(shown.title.c_str());
    gtk_widget_set_name(title, shown.submenu->id.c_str());
    gtk_widget_set_sensitive(title, shown.submenu->enabled);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

}  // namespace casement::gtk
