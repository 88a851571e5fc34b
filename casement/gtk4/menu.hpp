#pragma once

#include <gtk/gtk.h>

#include "core/menu.hpp"

namespace casement::gtk {

class GtkBackend;

// Builds one window's menu bar from `model`: a popover menu bar whose items are the actions of
// the window's action group "menu", with the items' shortcuts on the window. The items act on
// the application's focused window; none raises a menu event. UI thread only.
GtkWidget* build_menu_bar(GtkBackend& backend, const MenuModel& model, GtkWindow* window);

// Calls `closed(data)` each time the keyboard comes back to `window` from the menus of its bar
// (once no menu of it is open). `data` must outlive the window. UI thread only.
void when_menus_close(GtkWindow* window, void (*closed)(gpointer data), gpointer data);

}  // namespace casement::gtk
