#include "gtk4/menu.hpp"

#include <optional>
#include <string>
#include <vector>

#include "gtk4/backend.hpp"
#include "gtk4/controllers.hpp"
#include "linux/menu_actions.hpp"
#include "linux/menu_layout.hpp"

namespace casement::gtk {
namespace {

using K = PredefinedKind;

// The prefix of the window's menu actions: the item "menu.item-3", the menu "menu.open-1".
constexpr const char* action_prefix = "menu";
// Where a window keeps its menu actions, for the watch on its menus.
constexpr const char* actions_key = "casement-menu-actions";

struct ItemAction {
  GtkBackend* backend;
  K kind;
  std::optional<AboutInfo> about;
};

// One About dialog at a time, as the system's About panel; cleared when the dialog goes.
GtkWidget* about_dialog = nullptr;

void on_activate(GSimpleAction*, GVariant*, ItemAction* action) {
  action->backend->guarded([action] { act(*action->backend, action->kind, action->about); });
}

// The item's key as a trigger, or null; full screen is F11 on this desktop.
GtkShortcutTrigger* trigger(const MenuItem& item) {
  if (item.kind == K::toggle_full_screen) return gtk_keyval_trigger_new(GDK_KEY_F11, {});
  if (!item.shortcut) return nullptr;
  const guint key = gdk_keyval_from_name(item.shortcut->key.c_str());
  if (key == GDK_KEY_VoidSymbol) return nullptr;
  const Modifiers& m = item.shortcut->modifiers;
  int mask = 0;
  if (m.command) mask |= GDK_CONTROL_MASK;
  if (m.shift) mask |= GDK_SHIFT_MASK;
  if (m.alt) mask |= GDK_ALT_MASK;
  if (m.control) mask |= GDK_SUPER_MASK;
  return gtk_keyval_trigger_new(key, GdkModifierType(mask));
}

// One entry of a menu: its action in `actions`, its shortcut in `shortcuts`. The shortcut
// controller sits on the window and takes a key only once the page has left it unhandled.
GMenuItem* build_item(GtkBackend& backend, const MenuItem& item, GActionMap* actions,
                      GtkShortcutController* shortcuts) {
  const std::string name = "item-" + item.id;
  const std::string detailed = std::string(action_prefix) + "." + name;
  GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
  g_simple_action_set_enabled(action, item.enabled);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(on_activate), new ItemAction{&backend, item.kind, item.about},
      [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags{});
  g_action_map_add_action(actions, G_ACTION(action));
  g_object_unref(action);

  GMenuItem* entry =
      g_menu_item_new(with_mnemonic_marker(item.text, '_').c_str(), detailed.c_str());
  g_menu_item_set_attribute(entry, "casement-id", "s", item.id.c_str());
  if (GtkShortcutTrigger* key = trigger(item)) {
    // The menu shows the key beside the item.
    gchar* accel = gtk_shortcut_trigger_to_string(key);
    g_menu_item_set_attribute(entry, "accel", "s", accel);
    g_free(accel);
    gtk_shortcut_controller_add_shortcut(
        shortcuts, gtk_shortcut_new(key, gtk_named_action_new(detailed.c_str())));
  }
  return entry;
}

// What a window's menus do to its keyboard focus. Kept by the window's menu actions.
struct MenuWatch {
  GWeakRef bar;
  // The widget that last had the window's focus outside the menus.
  GWeakRef focus;
  void (*closed)(gpointer) = nullptr;
  gpointer data = nullptr;
  bool pending = false;
};

void free_watch(gpointer data) {
  auto* watch = static_cast<MenuWatch*>(data);
  g_weak_ref_clear(&watch->bar);
  g_weak_ref_clear(&watch->focus);
  delete watch;
}

// A widget of the bar or of one of its menus, which are the bar items' popovers.
bool in_menus(GtkWidget* widget, GtkWidget* bar) {
  return widget == bar || gtk_widget_is_ancestor(widget, bar);
}

void on_focus_moved(GtkWindow* window, GParamSpec*, MenuWatch* watch) {
  GtkWidget* focus = gtk_window_get_focus(window);
  auto* bar = static_cast<GtkWidget*>(g_weak_ref_get(&watch->bar));
  if (focus && bar && !in_menus(focus, bar)) g_weak_ref_set(&watch->focus, focus);
  if (bar) g_object_unref(bar);
}

bool any_menu_open(GActionGroup* actions) {
  gchar** names = g_action_group_list_actions(actions);
  bool open = false;
  for (gchar** name = names; *name && !open; ++name) {
    if (!g_str_has_prefix(*name, "open-")) continue;
    GVariant* state = g_action_group_get_action_state(actions, *name);
    open = state && g_variant_get_boolean(state);
    if (state) g_variant_unref(state);
  }
  g_strfreev(names);
  return open;
}

// A close waiting to be handled; the reference keeps the actions, and with them the watch.
struct PendingClose {
  GActionGroup* actions;
  MenuWatch* watch;
};

// A closed menu leaves the focus on its bar item, where the page's keys would no longer reach
// the page; it goes back to where it was before the menus took it. Moving along the bar closes
// one menu and opens the next: only a close that leaves none open counts, known once both
// have happened.
gboolean hand_focus_back(gpointer data) {
  auto* pending = static_cast<PendingClose*>(data);
  MenuWatch* watch = pending->watch;
  watch->pending = false;
  auto* bar = static_cast<GtkWidget*>(g_weak_ref_get(&watch->bar));
  if (!bar) return G_SOURCE_REMOVE;
  if (!any_menu_open(pending->actions)) {
    GtkRoot* root = gtk_widget_get_root(bar);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    auto* before = static_cast<GtkWidget*>(g_weak_ref_get(&watch->focus));
    if (before && (!focus || in_menus(focus, bar))) gtk_widget_grab_focus(before);
    if (before) g_object_unref(before);
    if (watch->closed) watch->closed(watch->data);
  }
  g_object_unref(bar);
  return G_SOURCE_REMOVE;
}

void free_pending(gpointer data) {
  auto* pending = static_cast<PendingClose*>(data);
  g_object_unref(pending->actions);
  delete pending;
}

void on_menu_state(GActionGroup* actions, const char* name, GVariant* state, MenuWatch* watch) {
  if (!g_str_has_prefix(name, "open-") || g_variant_get_boolean(state) || watch->pending) return;
  watch->pending = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, hand_focus_back,
                  new PendingClose{G_ACTION_GROUP(g_object_ref(actions)), watch}, free_pending);
}

// GTK 4.8's bar opens the menu of whichever item the pointer enters, and gives that item the
// keyboard focus even while no menu is open. It also takes the crossings that a menu's grab
// makes as the menu opens or closes for the pointer entering an item, at times one it is not
// over: with the pointer resting on the bar, a menu chosen from the keyboard is pulled back to
// the item under the pointer, and away again as the grabs change, and merely passing over the
// bar takes the keyboard from the page. The bar's own handler hears an item's enter only while
// a menu is open and once the pointer has moved onto that item, as GTK 3's bar follows it.
struct BarPointer {
  GActionGroup* actions;
  // Where the pointer was on the window's surface when it last entered an item.
  graphene_point_t last{};
  bool known = false;
  bool forwarding = false;
};

void free_bar_pointer(gpointer data) {
  auto* pointer = static_cast<BarPointer*>(data);
  g_object_unref(pointer->actions);
  delete pointer;
}

// GTK's own handlers of one item's enter, held back until the pointer moves onto the item.
struct ItemEnter {
  BarPointer* bar;
  std::vector<gulong> handlers;
};

// The pointer's position on the surface of the window that holds `widget`, which GDK reads
// from the display server, whatever grab a menu holds.
std::optional<graphene_point_t> pointer_position(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!surface || !device) return std::nullopt;
  double x = 0, y = 0;
  gdk_surface_get_device_position(surface, device, &x, &y, nullptr);
  return graphene_point_t{static_cast<float>(x), static_cast<float>(y)};
}

// Whether the point of the window's surface lies on `widget`.
bool lies_on(GtkWidget* widget, const graphene_point_t& on_surface) {
  GtkNative* native = gtk_widget_get_native(widget);
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  const graphene_point_t on_native{on_surface.x - static_cast<float>(dx),
                                   on_surface.y - static_cast<float>(dy)};
  graphene_point_t on_widget;
  return gtk_widget_compute_point(GTK_WIDGET(native), widget, &on_native, &on_widget) &&
         gtk_widget_contains(widget, on_widget.x, on_widget.y);
}

// Notes the pointer's position as it enters an item; true when it has moved since the last.
bool note_pointer(BarPointer* bar, const std::optional<graphene_point_t>& at) {
  if (!at) return false;
  const bool moved = !bar->known || !graphene_point_equal(&*at, &bar->last);
  bar->last = *at;
  bar->known = true;
  return moved;
}

void on_item_enter(GtkEventControllerMotion* controller, double x, double y, ItemEnter* enter) {
  BarPointer* bar = enter->bar;
  if (bar->forwarding) return;
  GtkWidget* item = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  const auto at = pointer_position(item);
  if (!note_pointer(bar, at) || !any_menu_open(bar->actions) || !lies_on(item, *at)) return;
  bar->forwarding = true;
  for (gulong handler : enter->handlers) g_signal_handler_unblock(controller, handler);
  g_signal_emit_by_name(controller, "enter", x, y);
  for (gulong handler : enter->handlers) g_signal_handler_block(controller, handler);
  bar->forwarding = false;
}

// Holds back GTK's handlers of an item's enter, which on_item_enter passes on.
void hold_back_enter(GObject* controller, BarPointer* bar) {
  const guint signal = g_signal_lookup("enter", GTK_TYPE_EVENT_CONTROLLER_MOTION);
  const auto unblocked = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
  std::vector<gulong> handlers;
  while (gulong handler =
             g_signal_handler_find(controller, unblocked, signal, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_block(controller, handler);
    handlers.push_back(handler);
  }
  if (handlers.empty()) return;
  g_signal_connect_data(
      controller, "enter", G_CALLBACK(on_item_enter), new ItemEnter{bar, std::move(handlers)},
      [](gpointer data, GClosure*) { delete static_cast<ItemEnter*>(data); }, GConnectFlags{});
}

void follow_pointer_moves(GtkWidget* bar, GActionGroup* actions) {
  auto* pointer = new BarPointer{G_ACTION_GROUP(g_object_ref(actions))};
  g_object_set_data_full(G_OBJECT(bar), "casement-menu-pointer", pointer, free_bar_pointer);
  for (GtkWidget* item = gtk_widget_get_first_child(bar); item;
       item = gtk_widget_get_next_sibling(item)) {
    for (GtkEventController* motion : controllers_of(item, GTK_TYPE_EVENT_CONTROLLER_MOTION))
      hold_back_enter(G_OBJECT(motion), pointer);
  }
}

constexpr const char* watch_key = "casement-menu-watch";

void watch_menus(GtkWindow* window, GtkWidget* bar, GSimpleActionGroup* actions) {
  auto* watch = new MenuWatch{};
  g_weak_ref_init(&watch->bar, bar);
  g_weak_ref_init(&watch->focus, nullptr);
  g_object_set_data_full(G_OBJECT(actions), watch_key, watch, free_watch);
  g_signal_connect(actions, "action-state-changed", G_CALLBACK(on_menu_state), watch);
  g_signal_connect(window, "notify::focus-widget", G_CALLBACK(on_focus_moved), watch);
}

}  // namespace

void show_about(GtkBackend& backend, const AboutInfo& info) {
  if (!about_dialog) {
    // GTK 4 closes it on Escape and on the window manager's close button, and destroys it then.
    about_dialog = new_about_dialog(info);
    g_object_add_weak_pointer(G_OBJECT(about_dialog), reinterpret_cast<gpointer*>(&about_dialog));
  }
  if (const NativeWindow* focused = backend.focused_window()) {
    auto* parent = GTK_WINDOW(focused->window.get());
    gtk_window_set_transient_for(GTK_WINDOW(about_dialog), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about_dialog), TRUE);
    // The window's own icon, as the system's About panel shows the application's; without one
    // GTK shows the default icon, if any.
    if (const char* icon = gtk_window_get_icon_name(parent))
      gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about_dialog), icon);
  }
  gtk_window_present(GTK_WINDOW(about_dialog));
}

void minimize_all(GtkBackend& backend) {
  for (const auto& [id, native] : backend.windows())
    gtk_window_minimize(GTK_WINDOW(native.window.get()));
  if (about_dialog) gtk_window_minimize(GTK_WINDOW(about_dialog));
}

void minimize(GtkWindow* window) { gtk_window_minimize(window); }

void toggle_full_screen(GtkWindow* window) {
  gtk_window_is_fullscreen(window) ? gtk_window_unfullscreen(window)
                                   : gtk_window_fullscreen(window);
}

GtkWidget* GtkBackend::add_menu_bar(GtkWindow* window, GtkBox* box) {
  if (!m_menu) return nullptr;
  GtkWidget* bar = build_menu_bar(*this, *m_menu, window);
  gtk_box_prepend(box, bar);
  return bar;
}

GtkWidget* build_menu_bar(GtkBackend& backend, const MenuModel& model, GtkWindow* window) {
  GSimpleActionGroup* group = g_simple_action_group_new();
  auto* actions = G_ACTION_MAP(group);
  GtkEventController* controller = gtk_shortcut_controller_new();
  auto* shortcuts = GTK_SHORTCUT_CONTROLLER(controller);

  GMenu* bar_model = g_menu_new();
  std::size_t index = 0;
  for (const ShownMenu& shown : shown_menus(model)) {
    GMenu* menu = g_menu_new();
    for (const auto& group_items : shown.groups) {
      // A section of its own for each group: the menu draws the separators between them.
      GMenu* section = g_menu_new();
      for (const MenuItem* item : group_items) {
        GMenuItem* entry = build_item(backend, *item, actions, shortcuts);
        g_menu_append_item(section, entry);
        g_object_unref(entry);
      }
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
    }
    // GTK keeps the menu's action true while the menu is open; a disabled one cannot open.
    const std::string open = "open-" + std::to_string(index++);
    GSimpleAction* tracker =
        g_simple_action_new_stateful(open.c_str(), nullptr, g_variant_new_boolean(FALSE));
    g_simple_action_set_enabled(tracker, shown.submenu->enabled);
    g_action_map_add_action(actions, G_ACTION(tracker));
    g_object_unref(tracker);

    GMenuItem* title = g_menu_item_new_submenu(shown.title.c_str(), G_MENU_MODEL(menu));
    g_menu_item_set_attribute(title, "casement-id", "s", shown.submenu->id.c_str());
    g_menu_item_set_attribute(title, "submenu-action", "s",
                              (std::string(action_prefix) + "." + open).c_str());
    g_menu_append_item(bar_model, title);
    g_object_unref(title);
    g_object_unref(menu);
  }
  gtk_widget_insert_action_group(GTK_WIDGET(window), action_prefix, G_ACTION_GROUP(group));
  g_object_set_data_full(G_OBJECT(window), actions_key, group, g_object_unref);
  gtk_widget_add_controller(GTK_WIDGET(window), controller);

  GtkWidget* bar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(bar_model));
  g_object_unref(bar_model);
  watch_menus(window, bar, group);
  follow_pointer_moves(bar, G_ACTION_GROUP(group));
  return bar;
}

void when_menus_close(GtkWindow* window, void (*closed)(gpointer data), gpointer data) {
  auto* actions = g_object_get_data(G_OBJECT(window), actions_key);
  auto* watch =
      actions ? static_cast<MenuWatch*>(g_object_get_data(G_OBJECT(actions), watch_key)) : nullptr;
  if (!watch) return;
  watch->closed = closed;
  watch->data = data;
}

}  // namespace casement::gtk
