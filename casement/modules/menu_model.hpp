#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <casement/result.hpp>

#include "image.hpp"

namespace casement::modules {

// Menus and menu items made by pages: a pure data model. No native menu is built from it (the
// window's menu bar is the shell's standard one); pages build, read and change it.

enum class MenuKind { menu, item, submenu, predefined, check, icon };

// The page's names: "Menu", "MenuItem", "Submenu", "Predefined", "Check", "Icon". An unknown
// name is refused with the list of known ones.
Result<MenuKind> parse_menu_kind(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);
// "a Menu", "an Icon", for texts.
std::string menu_kind_with_article(MenuKind kind);
// "Menu, MenuItem, …", for texts that list them.
std::string menu_kind_names();

// What each kind has.
bool holds_items(MenuKind kind);      // Menu, Submenu
bool has_text(MenuKind kind);         // all but Menu
bool has_enabled(MenuKind kind);      // MenuItem, Submenu, Check, Icon
bool has_accelerator(MenuKind kind);  // MenuItem, Check, Icon
bool has_checked(MenuKind kind);      // Check
bool has_icon(MenuKind kind);         // Icon

// What the resource table calls a menu entry in its texts.
inline constexpr std::string_view menu_entry_kind = "a menu or menu item";

struct MenuEntry {
  MenuKind kind = MenuKind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::string predefined;                         // Predefined: which one ("Copy", "Separator")
  std::shared_ptr<const Image> icon;              // Icon: its image, if any
  std::vector<std::shared_ptr<MenuEntry>> items;  // Menu, Submenu
};

// The predefined items: the page's name for one and the text it shows unless given another
// ("About" is followed by the product's name). Unknown names are refused.
Result<std::string> predefined_text(std::string_view name, std::string_view product);
// "About, BringAllToFront, …", for texts that list them.
std::string predefined_names();

// Checks an accelerator written as modifiers and a key joined by "+" ("CmdOrCtrl+Shift+Z").
Result<void> check_accelerator(std::string_view accelerator);

// Puts `items` into `menu` from `position` on (menu.items.size() for the end), in order.
// Refuses a position past the end, a Menu as an item, and a Submenu that would hold itself.
Result<void> insert_items(MenuEntry& menu, const std::vector<std::shared_ptr<MenuEntry>>& items,
                          std::size_t position);

// Takes `item` (its first place) out of `menu`.
Result<void> remove_item(MenuEntry& menu, const MenuEntry& item);

// Takes the item at `position` out of `menu`, and gives it back.
Result<std::shared_ptr<MenuEntry>> remove_item_at(MenuEntry& menu, std::size_t position);

// The first item with id `id` under `menu`, searched depth first; none when there is none.
std::shared_ptr<MenuEntry> find_item(const MenuEntry& menu, std::string_view id);

}  // namespace casement::modules
