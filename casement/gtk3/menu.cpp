/*
 * Builds a window's GTK menu bar from the menu model and carries out what its items ask.
 * build_menu_bar filters each submenu and drops the empty ones; build_item then makes the widgets
 * and gives each item but a separator its own ItemAction. On activation that ItemAction goes
 * through on_activate to act, which turns to the core, the web view or a window. The focused
 * window is looked up at that moment, not when the bar is built. The bars share one About dialog.
 */
#include "gtk3/menu.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gtk3/backend.hpp"

namespace casement::gtk {
namespace {

using K = PredefinedKind;

// Holds its own copy of the About details, so an activation does not reach back into the model.
// The backend is only pointed to and must outlive the menu items.
struct ItemAction {
  GtkBackend* backend;
  K kind;
  std::optional<AboutInfo> about;
};

void free_action(gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }

// One About dialog at a time, as the system's About panel; cleared when the dialog goes.
GtkWidget* about_dialog = nullptr;

void close_about(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// The details are filled in only when the dialog is made. While it is open, a further call just
// gives it the focused window as parent and raises it.
void show_about(GtkBackend& backend, const AboutInfo& info) {
  if (!about_dialog) {
    about_dialog = gtk_about_dialog_new();
    // GTK resets about_dialog to null when the dialog is destroyed, by its own response or along
    // with its parent, so the next call builds a new one.
    g_object_add_weak_pointer(G_OBJECT(about_dialog), reinterpret_cast<gpointer*>(&about_dialog));
    auto* about = GTK_ABOUT_DIALOG(about_dialog);
    if (info.name) gtk_about_dialog_set_program_name(about, info.name->c_str());
    if (info.version) gtk_about_dialog_set_version(about, info.version->c_str());
    if (info.copyright) gtk_about_dialog_set_copyright(about, info.copyright->c_str());
    if (!info.authors.empty()) {
      std::vector<const char*> authors;
      for (const auto& author : info.authors) authors.push_back(author.c_str());
      // GTK reads the authors up to a null pointer. It copies the strings, so the array may go at
      // the end of this block.
      authors.push_back(nullptr);
      gtk_about_dialog_set_authors(about, authors.data());
    }
    g_signal_connect(about_dialog, "response", G_CALLBACK(close_about), nullptr);
  }
  // With no window focused, the dialog keeps the parent and logo it had, if any.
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

// WebKit's editing command for an editing item, or null.
const char* editing_command(K kind) {
  switch (kind) {
    case K::undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case K::redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case K::cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case K::copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case K::paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case K::select_all:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      // Null tells act that the kind is no editing item, and it goes on to the window actions.
      return nullptr;
  }
}

// Acts on the focused window; with none focused the window actions do nothing.
void act(GtkBackend& backend, const ItemAction& action) {
  // These kinds need no focused window, so they are dealt with before the focus check below: Quit
  // still works when no window has the focus.
  switch (action.kind) {
    case K::about:
      if (action.about) show_about(backend, *action.about);
      return;
    case K::quit:
      backend.events().on_quit();
      return;
    case K::hide:
      for (const auto& [id, native] : backend.windows())
        gtk_window_iconify(GTK_WINDOW(native.window.get()));
      // The About dialog is made in this file, apart from the backend's windows, so it is
      // minimized separately.
      if (about_dialog) gtk_window_iconify(GTK_WINDOW(about_dialog));
      return;
    default:
      break;
  }
  const NativeWindow* focused = backend.focused_window();
  if (!focused) return;
  auto* window = GTK_WINDOW(focused->window.get());
  // Editing goes to the web view as a WebKit command, so it works on whatever the page has
  // selected or focused there.
  if (const char* command = editing_command(action.kind)) {
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focused->webview.get()), command);
    return;
  }
  switch (action.kind) {
    case K::close_window:
      // The same request as the window manager's close button, so the same path decides.
      gtk_window_close(window);
      break;
    case K::minimize:
      gtk_window_iconify(window);
      break;
    case K::zoom:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case K::toggle_full_screen: {
      // The state is read from the GdkWindow, which is null until the window is realized; such a
      // window is asked to go full screen.
      GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
      if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(window);
      else
        gtk_window_fullscreen(window);
      break;
    }
    default:
      break;
  }
}

void on_activate(GtkMenuItem*, ItemAction* action) {
  action->backend->guarded([action] { act(*action->backend, *action); });
}

// Services and Hide Others have no meaning on this desktop.
bool rendered(K kind) { return kind != K::services && kind != K::hide_others; }

// The rendered entries: without the unrendered kinds and the separators they would leave
// doubled or dangling.
std::vector<const MenuItem*> rendered_items(const Submenu& menu) {
  // The pointers lead into menu.items, so the result must not outlive the submenu. For example,
  // copy, separator, services, separator, quit becomes copy, separator, quit: services is skipped,
  // and the second separator then finds the first at the back.
  std::vector<const MenuItem*> out;
  for (const MenuItem& item : menu.items) {
    if (!rendered(item.kind)) continue;
    const bool separator = item.kind == K::separator;
    if (separator && (out.empty() || out.back()->kind == K::separator)) continue;
    out.push_back(&item);
  }
  // The loop lets no two separators stand together, so removing one is enough. A menu of nothing
  // but separators comes out empty.
  if (!out.empty() && out.back()->kind == K::separator) out.pop_back();
  return out;
}

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers{};
};

// Gives the key and modifiers of an item, or nothing when it has no shortcut or GDK does not know
// the key's name; the item is then still shown, without a shortcut.
std::optional<Accelerator> accelerator(const MenuItem& item) {
  // Full screen has F11 here whatever shortcut the model gives it.
  if (item.kind == K::toggle_full_screen) return Accelerator{GDK_KEY_F11, GdkModifierType{}};
  if (!item.shortcut) return std::nullopt;
  const guint key = gdk_keyval_from_name(item.shortcut->key.c_str());
  if (key == GDK_KEY_VoidSymbol) return std::nullopt;
  const Modifiers& m = item.shortcut->modifiers;
  // The model's command key becomes Ctrl, which leaves its control key to become Super so the two
  // stay distinct. Command with shift and the key "z" gives Ctrl+Shift+Z.
  int mask = 0;
  if (m.command) mask |= GDK_CONTROL_MASK;
  if (m.shift) mask |= GDK_SHIFT_MASK;
  if (m.alt) mask |= GDK_MOD1_MASK;
  if (m.control) mask |= GDK_SUPER_MASK;
  return Accelerator{key, GdkModifierType(mask)};
}

GtkWidget* build_item(GtkBackend& backend, const MenuItem& item, GtkAccelGroup* accel_group) {
  if (item.kind == K::separator) return gtk_separator_menu_item_new();
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(with_mnemonic_marker(item.text, '_').c_str());
  gtk_widget_set_name(widget, item.id.c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  if (auto accel = accelerator(item))
    gtk_widget_add_accelerator(widget, "activate", accel_group, accel->key, accel->modifiers,
                               GTK_ACCEL_VISIBLE);
  // The closure owns the ItemAction: free_action deletes it when the handler goes, at the latest
  // with the widget.
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate),
                        new ItemAction{&backend, item.kind, item.about}, free_action,
                        GConnectFlags{});
  return widget;
}

}  // namespace

GtkWidget* GtkBackend::add_menu_bar(GtkWindow* window, GtkBox* box) {
  if (!m_menu) return nullptr;
  GtkWidget* bar = build_menu_bar(*this, *m_menu, window);
  // The bar is packed from the start of the box and the web view from its end, so the bar stands
  // above the page. It takes no spare height.
  gtk_box_pack_start(box, bar, FALSE, FALSE, 0);
  return bar;
}

GtkWidget* build_menu_bar(GtkBackend& backend, const MenuModel& model, GtkWindow* window) {
  // The window takes its own reference to the group, so this one can be dropped on return.
  const auto accel_group = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window, accel_group.get());

  // Menus left without entries are dropped before the letters are shared out, so a hidden menu
  // uses up none.
  std::vector<std::pair<const Submenu*, std::vector<const MenuItem*>>> shown;
  for (const Submenu& submenu : model.submenus)
    if (auto items = rendered_items(submenu); !items.empty()) shown.emplace_back(&submenu, items);
  // Menus on this desktop open with Alt and a letter of their title; the letters are shared out
  // among the menus the bar shows.
  std::vector<std::string_view> titles;
  for (const auto& [submenu, items] : shown) titles.push_back(submenu->title);
  const std::vector<std::string> marked = with_bar_mnemonics(titles);

  GtkWidget* bar = gtk_menu_bar_new();
  // shown, titles and marked have the same order and length, so index i means the same menu in
  // each.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Submenu& submenu = *shown[i].first;
    const auto& items = shown[i].second;
    GtkWidget* menu = gtk_menu_new();
    for (const MenuItem* item : items)
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(backend, *item, accel_group.get()));
    GtkWidget* title =
        gtk_menu_item_new_with_mnemonic(with_mnemonic_marker(marked[i], '_').c_str());
    gtk_widget_set_name(title, submenu.id.c_str());
    gtk_widget_set_sensitive(title, submenu.enabled);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

}  // namespace casement::gtk
