#pragma once

#include <gtk/gtk.h>

#include "core/menu.hpp"

namespace casement::gtk {

class GtkBackend;

// Builds one window's menu bar from `model` and adds its shortcuts to `window`. The items act
// on the application's focused window; none raises a menu event. UI thread only.
GtkWidget* build_menu_bar(GtkBackend& backend, const MenuModel& model, GtkWindow* window);

}  // namespace casement::gtk
