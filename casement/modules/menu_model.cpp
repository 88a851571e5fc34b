/*
 * Holds the rules for menu entries and the edits on their tree. The kind predicates say which
 * properties a kind has, and the insert, remove and find functions work on the `items` lists,
 * whose shared pointers let one entry sit in several places. insert_items refuses any insertion
 * that would close a loop, and the recursive walks here rely on that to end. Removal goes by the
 * entry's identity, while find_item goes by its id.
 */
#include "menu_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace casement::modules {
namespace {

// Serves lookups in both directions, and its order is the order in which error texts list the
// kinds. A kind without a row here would get an empty name.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kind_names = {{
    {MenuKind::menu, "Menu"},
    {MenuKind::item, "MenuItem"},
    {MenuKind::submenu, "Submenu"},
    {MenuKind::predefined, "Predefined"},
    {MenuKind::check, "Check"},
    {MenuKind::icon, "Icon"},
}};

// Each predefined item and its text; "" for a separator.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> predefined_items = {{
    {"About", "About"},
    {"BringAllToFront", "Bring All to Front"},
    {"CloseWindow", "Close Window"},
    {"Copy", "Copy"},
    {"Cut", "Cut"},
    {"Fullscreen", "Toggle Full Screen"},
    {"Hide", "Hide"},
    {"HideOthers", "Hide Others"},
    {"Maximize", "Zoom"},
    {"Minimize", "Minimize"},
    {"Paste", "Paste"},
    {"Quit", "Quit"},
    {"Redo", "Redo"},
    {"SelectAll", "Select All"},
    {"Separator", ""},
    {"Services", "Services"},
    {"ShowAll", "Show All"},
    {"Undo", "Undo"},
}};

// Command stands for Control off macOS; CmdOrCtrl names the one the platform uses.
constexpr std::array<std::string_view, 13> modifiers = {
    "Alt",           "Cmd",     "CmdOrControl", "CmdOrCtrl", "Command", "CommandOrControl",
    "CommandOrCtrl", "Control", "Ctrl",         "Meta",      "Option",  "Shift",
    "Super"};

// The casts matter because std::tolower is undefined for negative char values, which non-ASCII
// bytes can be.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Whether `item` is `menu` or holds it somewhere among its items.
bool reaches(const MenuEntry& item, const MenuEntry& menu) {
  // Compares addresses, not ids, so two entries with equal ids stay distinct.
  if (&item == &menu) return true;
  return std::ranges::any_of(item.items, [&](const auto& child) { return reaches(*child, menu); });
}

std::string items_text(std::size_t size) {
  return std::to_string(size) + (size == 1 ? " item" : " items");
}

}  // namespace

// The match is exact and case-sensitive: "menuitem" is refused with the list of valid names.
Result<MenuKind> parse_menu_kind(std::string_view name) {
  for (const auto& [kind, text] : kind_names)
    if (text == name) return kind;
  return Error{"unknown menu kind `" + std::string(name) + "`, expected one of " +
               menu_kind_names()};
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [k, text] : kind_names)
    if (k == kind) return text;
  return "";
}

// Icon is the one kind name that starts with a vowel.
std::string menu_kind_with_article(MenuKind kind) {
  return (kind == MenuKind::icon ? "an " : "a ") + std::string(menu_kind_name(kind));
}

std::string menu_kind_names() {
  std::string out;
  for (const auto& [kind, text] : kind_names) out += (out.empty() ? "" : ", ") + std::string(text);
  return out;
}

bool holds_items(MenuKind kind) { return kind == MenuKind::menu || kind == MenuKind::submenu; }
bool has_text(MenuKind kind) { return kind != MenuKind::menu; }
// Differs from has_text in Predefined, which has a text but no enabled state.
bool has_enabled(MenuKind kind) { return kind != MenuKind::menu && kind != MenuKind::predefined; }
bool has_accelerator(MenuKind kind) {
  return kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon;
}
bool has_checked(MenuKind kind) { return kind == MenuKind::check; }
bool has_icon(MenuKind kind) { return kind == MenuKind::icon; }

// Names match exactly. A separator succeeds with an empty text, so callers must tell failure by
// the Result, not by an empty string.
Result<std::string> predefined_text(std::string_view name, std::string_view product) {
  for (const auto& [item, text] : predefined_items) {
    if (item != name) continue;
    std::string out(text);
    // These three name the application: with the product "Demo", "Quit" becomes "Quit Demo". An
    // empty product adds nothing, not even the space.
    if ((item == "About" || item == "Hide" || item == "Quit") && !product.empty())
      out += " " + std::string(product);
    return out;
  }
  return Error{"unknown predefined menu item `" + std::string(name) + "`, expected one of " +
               predefined_names()};
}

std::string predefined_names() {
  std::string out;
  for (const auto& [item, text] : predefined_items)
    out += (out.empty() ? "" : ", ") + std::string(item);
  return out;
}

// Takes one modifier off the front per round until no separating plus is left; what remains is the
// key. "Ctrl+Shift+Z" checks "Ctrl", then "Shift", and accepts "Z". Modifiers match in any case,
// and the key is tested only for being non-empty and free of spaces.
Result<void> check_accelerator(std::string_view accelerator) {
  const auto refuse = [&](const std::string& why) {
    return Error{"invalid accelerator `" + std::string(accelerator) + "`: " + why};
  };
  if (accelerator.empty()) return refuse("it is empty");
  std::string_view rest = accelerator;
  while (true) {
    // The last part is the key; "+" alone is the plus key ("Ctrl++").
    const std::size_t plus = rest == "+" ? std::string_view::npos : rest.find('+');
    if (plus == std::string_view::npos) {
      if (rest.find(' ') != std::string_view::npos) return refuse("a key holds no space");
      return {};
    }
    const std::string_view part = rest.substr(0, plus);
    // An empty part matches no modifier, so "+A" is refused here.
    if (!std::ranges::any_of(modifiers, [&](auto m) { return equal_ignoring_case(m, part); }))
      return refuse("`" + std::string(part) + "` is not a modifier");
    rest = rest.substr(plus + 1);
    // Catches a single trailing plus: "Ctrl+" leaves nothing, whereas "Ctrl++" leaves "+", which
    // the next round takes as the key.
    if (rest.empty()) return refuse("it names no key after its modifiers");
  }
}

Result<void> insert_items(MenuEntry& menu, const std::vector<std::shared_ptr<MenuEntry>>& items,
                          std::size_t position) {
  if (!holds_items(menu.kind)) return Error{menu_kind_with_article(menu.kind) + " holds no items"};
  // A position equal to the size is valid and appends: a menu of 3 items accepts 0 to 3.
  if (position > menu.items.size())
    return Error{"position " + std::to_string(position) + " is past the end of a menu of " +
                 items_text(menu.items.size())};
  // Every item is checked before the list changes, so a refusal leaves the menu as it was.
  for (const auto& item : items) {
    if (item->kind == MenuKind::menu)
      return Error{"a Menu cannot be an item of another menu; make a Submenu instead"};
    // Looks down from the new item for the target menu. If A already holds B, inserting A into B
    // is refused, as is inserting A into A.
    if (reaches(*item, menu))
      return Error{"a Submenu cannot hold itself, directly or through its items"};
  }
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(),
                    items.end());
  return {};
}

// Finds the entry by address among the direct items only. If it was inserted more than once, just
// its first place goes.
Result<void> remove_item(MenuEntry& menu, const MenuEntry& item) {
  const auto it =
      std::ranges::find_if(menu.items, [&](const auto& child) { return child.get() == &item; });
  if (it == menu.items.end())
    return Error{"the " + std::string(menu_kind_name(item.kind)) + " `" + item.id +
                 "` is not an item of this menu"};
  menu.items.erase(it);
  return {};
}

Result<std::shared_ptr<MenuEntry>> remove_item_at(MenuEntry& menu, std::size_t position) {
  // Unlike insertion, the size itself is out of range here: 3 items allow 0 to 2.
  if (position >= menu.items.size())
    return Error{"there is no item at position " + std::to_string(position) + " of a menu of " +
                 items_text(menu.items.size())};
  // Taking the pointer out before the erase keeps the entry alive for the caller, even if the menu
  // was its last owner.
  auto item = std::move(menu.items[position]);
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(position));
  return item;
}

// Searches depth first, so a match inside an earlier submenu wins over a later sibling. The
// starting menu's own id is not tested, and null means no match.
std::shared_ptr<MenuEntry> find_item(const MenuEntry& menu, std::string_view id) {
  for (const auto& item : menu.items) {
    if (item->id == id) return item;
    if (auto found = find_item(*item, id)) return found;
  }
  return nullptr;
}

}  // namespace casement::modules
