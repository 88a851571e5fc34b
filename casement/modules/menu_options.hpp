#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include <casement/command.hpp>
#include <casement/result.hpp>

#include "menu_model.hpp"
#include "resource_table.hpp"

namespace casement::modules {

// Reading the menu module's structured arguments: the options of a new entry, item references
// and icons. Each failure names the argument as the core's texts do.

struct MenuOptionContext {
  ResourceTable& table;
  const std::string& window;  // the calling window: references must be its own
  std::string_view product;   // the product's name, for the About, Hide and Quit texts
  std::uint64_t serial;       // a number no earlier entry got, for a generated id
};

// A new entry of kind `kind` from the call's optional `options` map.
Result<std::shared_ptr<MenuEntry>> make_menu_entry(const CommandCall& call,
                                                   std::string_view command, MenuKind kind,
                                                   const MenuOptionContext& context);

// The menu entry `rid` of window `window`, refused when it is not of kind `kind` (if given).
Result<std::shared_ptr<MenuEntry>> find_menu_entry(const ResourceTable& table,
                                                   std::string_view window, Rid rid,
                                                   std::optional<MenuKind> kind);

// An item reference: an item's rid, or a [rid, kind] pair whose kind must match.
Result<std::shared_ptr<MenuEntry>> read_item(const boost::json::value& value,
                                             std::string_view command, std::string_view key,
                                             const ResourceTable& table, std::string_view window);

// The required sequence of item references under `key`.
Result<std::vector<std::shared_ptr<MenuEntry>>> read_item_list(const CommandCall& call,
                                                               std::string_view command,
                                                               std::string_view key,
                                                               const ResourceTable& table,
                                                               std::string_view window);

// An icon: an image's rid, or null for none.
Result<std::shared_ptr<const Image>> read_icon(const boost::json::value& value,
                                               std::string_view command, std::string_view key,
                                               const ResourceTable& table, std::string_view window);

}  // namespace casement::modules
