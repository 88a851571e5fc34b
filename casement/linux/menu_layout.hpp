#pragma once

#include <string>
#include <vector>

#include "core/menu.hpp"

// What a menu bar on this desktop shows of the core's menu model, whichever toolkit draws it.
namespace casement::gtk {

// One menu of the bar as the desktop shows it.
struct ShownMenu {
  const Submenu* submenu = nullptr;
  // The title with "_" mnemonic markers, its letter shared out among the bar's menus: menus on
  // this desktop open with Alt and a letter of their title.
  std::string title;
  // The items between separators, each group non-empty, without the kinds this desktop has no
  // use for.
  std::vector<std::vector<const MenuItem*>> groups;
};

// The menus the bar shows, in the model's order; a menu left with no item is not shown.
std::vector<ShownMenu> shown_menus(const MenuModel& model);

// WebKit's editing command for an editing item ("Copy", ...), or null.
const char* editing_command(PredefinedKind kind);

}  // namespace casement::gtk
