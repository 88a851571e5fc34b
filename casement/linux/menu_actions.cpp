/*
 * Carries out a chosen menu item in two stages: About, Quit and Hide concern the whole application
 * and work without a focused window, while the others need one. Editing items go to that window's
 * web view as WebKit commands, and window items act on the GTK window itself. Kinds that neither
 * stage handles have no effect.
 */
#include "linux/menu_actions.hpp"

#include <vector>

#include "linux/menu_layout.hpp"

namespace casement::gtk {

void act(GtkBackend& backend, PredefinedKind kind, const std::optional<AboutInfo>& about) {
  using K = PredefinedKind;
  switch (kind) {
    case K::about:
      if (about) show_about(backend, *about);
      return;
    case K::quit:
      backend.events().on_quit();
      return;
    case K::hide:
      minimize_all(backend);
      return;
    default:
      break;
  }
  const NativeWindow* focused = backend.focused_window();
  if (!focused) return;
  auto* window = GTK_WINDOW(focused->window.get());
  // Null for a kind that is not an editing item: copy gives "Copy" and ends here, minimize gives
  // null and goes on to the second switch.
  if (const char* command = editing_command(kind)) {
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focused->webview.get()), command);
    return;
  }
  switch (kind) {
    case K::close_window:
      // The same request as the window manager's close button, so the same path decides.
      gtk_window_close(window);
      break;
    case K::minimize:
      minimize(window);
      break;
    case K::zoom:
      gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
      break;
    case K::toggle_full_screen:
      toggle_full_screen(window);
      break;
    default:
      break;
  }
}

GtkWidget* new_about_dialog(const AboutInfo& info) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about = GTK_ABOUT_DIALOG(dialog);
  if (info.name) gtk_about_dialog_set_program_name(about, info.name->c_str());
  if (info.version) gtk_about_dialog_set_version(about, info.version->c_str());
  if (info.copyright) gtk_about_dialog_set_copyright(about, info.copyright->c_str());
  if (!info.authors.empty()) {
    std::vector<const char*> authors;
    for (const auto& author : info.authors) authors.push_back(author.c_str());
    // GTK reads the array up to a null pointer, so two authors make three entries.
    authors.push_back(nullptr);
    // GTK copies the strings, so the array may go at the end of this block.
    gtk_about_dialog_set_authors(about, authors.data());
  }
  return dialog;
}

}  // namespace casement::gtk
