#include "menu_options.hpp"

#include <limits>

#include <casement/arguments.hpp>

#include "module_args.hpp"

namespace casement::modules {
namespace {

namespace json = boost::json;
using Entry = std::shared_ptr<MenuEntry>;

Error wrong_type(std::string_view command, std::string_view key, const json::value& found,
                 std::string_view expected) {
  return invalid_argument(
      command, key,
      "invalid type: " + describe_json(found) + ", expected " + std::string(expected));
}

// The options map and what the entry being made takes from it.
class Options {
 public:
  Options(const json::object& options, std::string_view command, MenuKind kind)
      : m_options(options), m_command(command), m_kind(kind) {}

  // The option `key`, if given (null counts as not given); a kind without it is refused.
  Result<const json::value*> find(std::string_view key, bool kind_has) const {
    const json::value* value = m_options.if_contains(key);
    if (!value || value->is_null()) return static_cast<const json::value*>(nullptr);
    if (!kind_has)
      return invalid_argument(
          m_command, name(key),
          menu_kind_with_article(m_kind) + " takes no `" + std::string(key) + "`");
    return value;
  }

  Result<std::optional<std::string>> string(std::string_view key, bool kind_has) const {
    auto value = find(key, kind_has);
    if (!value) return value.error();
    if (!*value) return std::optional<std::string>();
    if (!(*value)->is_string()) return wrong_type(m_command, name(key), **value, "a string");
    return std::optional<std::string>(std::string((*value)->get_string()));
  }

  Result<std::optional<bool>> boolean(std::string_view key, bool kind_has) const {
    auto value = find(key, kind_has);
    if (!value) return value.error();
    if (!*value) return std::optional<bool>();
    if (!(*value)->is_bool()) return wrong_type(m_command, name(key), **value, "a boolean");
    return std::optional<bool>((*value)->get_bool());
  }

  std::string name(std::string_view key) const { return "options." + std::string(key); }
  std::string_view command() const { return m_command; }

 private:
  const json::object& m_options;
  std::string_view m_command;
  MenuKind m_kind;
};

// The predefined item named by `item`: a name, or a map with the name as its one key (its
// value, the item's details such as an About panel's, is not used here).
Result<std::string> predefined_name(const json::value& item, std::string_view command) {
  if (item.is_string()) return std::string(item.get_string());
  if (item.is_object() && item.get_object().size() == 1)
    return std::string(item.get_object().begin()->key());
  return wrong_type(command, "options.item", item,
                    "a predefined item's name, or a map with its name as the only key");
}

}  // namespace

Result<Entry> make_menu_entry(const CommandCall& call, std::string_view command, MenuKind kind,
                              const MenuOptionContext& context) {
  static const json::object no_options;
  const json::value* body = std::get_if<json::value>(&call.body);
  const json::value* given =
      body && body->is_object() ? body->get_object().if_contains("options") : nullptr;
  if (!body) return read_argument<json::value>(call, command, "options").error();
  if (given && !given->is_null() && !given->is_object())
    return wrong_type(command, "options", *given, "a map");
  const Options options(given && given->is_object() ? given->get_object() : no_options, command,
                        kind);

  auto entry = std::make_shared<MenuEntry>();
  entry->kind = kind;

  auto id = options.string("id", true);
  if (!id) return id.error();
  entry->id = id->value_or("item-" + std::to_string(context.serial));

  if (kind == MenuKind::predefined) {
    auto item = options.find("item", true);
    if (!item) return item.error();
    if (!*item)
      return invalid_argument(command, "options.item",
                              "a Predefined item needs one of " + predefined_names());
    auto name = predefined_name(**item, command);
    if (!name) return name.error();
    auto text = predefined_text(*name, context.product);
    if (!text) return invalid_argument(command, "options.item", text.error().message);
    entry->predefined = std::move(*name);
    entry->text = std::move(*text);
  } else if (auto item = options.find("item", false); !item) {
    return item.error();
  }

  auto text = options.string("text", has_text(kind));
  if (!text) return text.error();
  if (*text) entry->text = std::move(**text);

  auto enabled = options.boolean("enabled", has_enabled(kind));
  if (!enabled) return enabled.error();
  entry->enabled = enabled->value_or(true);

  auto checked = options.boolean("checked", has_checked(kind));
  if (!checked) return checked.error();
  entry->checked = checked->value_or(false);

  auto accelerator = options.string("accelerator", has_accelerator(kind));
  if (!accelerator) return accelerator.error();
  if (*accelerator) {
    if (auto valid = check_accelerator(**accelerator); !valid)
      return invalid_argument(command, "options.accelerator", valid.error().message);
    entry->accelerator = std::move(*accelerator);
  }

  auto icon = options.find("icon", has_icon(kind));
  if (!icon) return icon.error();
  if (*icon) {
    auto image = read_icon(**icon, command, "options.icon", context.table, context.window);
    if (!image) return image.error();
    entry->icon = std::move(*image);
  }

  auto items = options.find("items", holds_items(kind));
  if (!items) return items.error();
  if (*items) {
    if (!(*items)->is_array()) return wrong_type(command, "options.items", **items, "a sequence");
    std::vector<Entry> children;
    for (const json::value& item : (*items)->get_array()) {
      auto child = read_item(item, command, "options.items", context.table, context.window);
      if (!child) return child.error();
      children.push_back(std::move(*child));
    }
    if (auto done = insert_items(*entry, children, 0); !done) return done.error();
  }
  return entry;
}

Result<Entry> read_item(const json::value& value, std::string_view command, std::string_view key,
                        const ResourceTable& table, std::string_view window) {
  const json::value* rid_value = &value;
  std::optional<MenuKind> kind;
  if (const json::array* pair = value.if_array()) {
    if (pair->size() != 2 || !(*pair)[1].is_string())
      return wrong_type(command, key, value, "an item's rid or a [rid, kind] pair");
    auto named = parse_menu_kind((*pair)[1].get_string());
    if (!named) return invalid_argument(command, key, named.error().message);
    kind = *named;
    rid_value = &(*pair)[0];
  }
  auto rid = whole_number(*rid_value, command, key, 1, std::numeric_limits<Rid>::max());
  if (!rid) return rid.error();
  return find_menu_entry(table, window, static_cast<Rid>(*rid), kind);
}

Result<Entry> find_menu_entry(const ResourceTable& table, std::string_view window, Rid rid,
                              std::optional<MenuKind> kind) {
  auto entry = table.get<MenuEntry>(window, rid, menu_entry_kind);
  if (!entry) return entry.error();
  if (kind && (*entry)->kind != *kind)
    return Error{"resource " + std::to_string(rid) + " is " +
                 menu_kind_with_article((*entry)->kind) + ", not " + menu_kind_with_article(*kind)};
  return *entry;
}

Result<std::vector<Entry>> read_item_list(const CommandCall& call, std::string_view command,
                                          std::string_view key, const ResourceTable& table,
                                          std::string_view window) {
  auto list = read_argument<json::value>(call, command, key);
  if (!list) return list.error();
  if (!list->is_array()) return wrong_type(command, key, *list, "a sequence");
  std::vector<Entry> items;
  for (const json::value& item : list->get_array()) {
    auto entry = read_item(item, command, key, table, window);
    if (!entry) return entry.error();
    items.push_back(std::move(*entry));
  }
  return items;
}

Result<std::shared_ptr<const Image>> read_icon(const json::value& value, std::string_view command,
                                               std::string_view key, const ResourceTable& table,
                                               std::string_view window) {
  if (value.is_null()) return std::shared_ptr<const Image>();
  if (value.is_string())
    return invalid_argument(command, key,
                            "named system icons are a macOS-only feature; give an image's rid");
  auto rid = whole_number(value, command, key, 1, std::numeric_limits<Rid>::max());
  if (!rid) return rid.error();
  auto image = table.get<Image>(window, static_cast<Rid>(*rid), image_kind);
  if (!image) return image.error();
  return std::shared_ptr<const Image>(std::move(*image));
}

}  // namespace casement::modules
