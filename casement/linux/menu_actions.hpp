#pragma once

#include <optional>

#include "backend.hpp"
#include "core/menu.hpp"

// What the menu's items do, alike in both toolkits. The calls below the first two are each
// toolkit's own, defined in its backend's menu.cpp.
namespace casement::gtk {

// Carries out the item of `kind` (the About item with `about`). The window items act on the
// application's focused window; with none focused they do nothing. UI thread.
void act(GtkBackend& backend, PredefinedKind kind, const std::optional<AboutInfo>& about);

// A new About dialog that shows the fields `info` has; the others are left to GTK.
GtkWidget* new_about_dialog(const AboutInfo& info);

// Shows the application's one About dialog for the focused window.
void show_about(GtkBackend& backend, const AboutInfo& info);
// Hides the application: its windows and its About dialog go to the task bar.
void minimize_all(GtkBackend& backend);
void minimize(GtkWindow* window);
void toggle_full_screen(GtkWindow* window);

}  // namespace casement::gtk
