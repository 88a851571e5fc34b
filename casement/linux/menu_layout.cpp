#include "linux/menu_layout.hpp"

#include <string_view>

namespace casement::gtk {
namespace {

using K = PredefinedKind;

// Services and Hide Others have no meaning on this desktop.
bool rendered(K kind) { return kind != K::services && kind != K::hide_others; }

// The rendered entries split at their separators, so that none is left doubled or dangling.
std::vector<std::vector<const MenuItem*>> grouped_items(const Submenu& menu) {
  std::vector<std::vector<const MenuItem*>> groups(1);
  for (const MenuItem& item : menu.items) {
    if (!rendered(item.kind)) continue;
    if (item.kind != K::separator)
      groups.back().push_back(&item);
    else if (!groups.back().empty())
      groups.emplace_back();
  }
  if (groups.back().empty()) groups.pop_back();
  return groups;
}

}  // namespace

std::vector<ShownMenu> shown_menus(const MenuModel& model) {
  std::vector<ShownMenu> shown;
  std::vector<std::string_view> titles;
  for (const Submenu& submenu : model.submenus) {
    auto groups = grouped_items(submenu);
    if (groups.empty()) continue;
    shown.push_back({&submenu, {}, std::move(groups)});
    titles.push_back(submenu.title);
  }
  const std::vector<std::string> marked = with_bar_mnemonics(titles);
  for (std::size_t i = 0; i < shown.size(); ++i)
    shown[i].title = with_mnemonic_marker(marked[i], '_');
  return shown;
}

// The names are WebKit's own, the same in every version of its API.
const char* editing_command(K kind) {
  switch (kind) {
    case K::undo:
      return "Undo";
    case K::redo:
      return "Redo";
    case K::cut:
      return "Cut";
    case K::copy:
      return "Copy";
    case K::paste:
      return "Paste";
    case K::select_all:
      return "SelectAll";
    default:
      return nullptr;
  }
}

}  // namespace casement::gtk
