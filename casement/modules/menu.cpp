// The menu module: pages build menus and menu items as data and read them back. The window's
// menu bar is the shell's standard one; a page's menus are never shown, so every command that
// would show or install one is refused with the reason.
//
// Shared arguments: `rid` names a menu or item the calling window made, and `kind` is its kind,
// one of "Menu", "MenuItem", "Submenu", "Predefined", "Check", "Icon"; it must match. An item
// reference (`item`, each member of `items`) is an item's rid, or a [rid, kind] pair. Answers
// describe an item as [rid, kind, id]; an item that has no rid in the calling window (it was
// closed, yet is still in a menu) gets a new one.
//
//   new {kind, options?}                  → [rid, id]
//     options, each optional; unknown keys are ignored, a known key the kind lacks is refused:
//       id: string              generated when absent
//       text: string            all but Menu; a Predefined item's defaults to its standard text
//       enabled: bool           MenuItem, Submenu, Check, Icon (default true)
//       checked: bool           Check (default false)
//       accelerator: string     MenuItem, Check, Icon: "CmdOrCtrl+Shift+Z"
//       icon: image rid         Icon
//       item: name | {name: …}  Predefined, required: "Copy", "Separator", "About", …
//       items: [item…]          Menu, Submenu: the first items
//   append {rid, kind, items}             → null
//   prepend {rid, kind, items}            → null
//   insert {rid, kind, items, position}   → null   position from 0 to the number of items
//   remove {rid, kind, item}              → null   its first place
//   remove_at {rid, kind, position}       → the removed item
//   items {rid, kind}                     → [item…]
//   get {rid, kind, id}                   → the first item with that id at any depth, or null
//   text {rid, kind}                      → string
//   set_text {rid, kind, text}            → null
//   is_enabled {rid, kind}                → bool
//   set_enabled {rid, kind, enabled}      → null
//   set_accelerator {rid, kind, accelerator: string | null} → null
//   is_checked {rid, kind}                → bool
//   set_checked {rid, kind, checked}      → null
//   set_icon {rid, kind, icon: image rid | null} → null
//   popup, create_default, set_as_app_menu, set_as_window_menu: refused, this application
//     keeps its standard menu bar; set_as_windows_menu_for_nsapp, set_as_help_menu_for_nsapp:
//     refused, macOS-only roles.
#include <casement/app.hpp>
#include <casement/arguments.hpp>

#include "menu_model.hpp"
#include "menu_options.hpp"
#include "module.hpp"
#include "module_args.hpp"
#include "resource_table.hpp"

namespace casement::modules {
namespace {

namespace json = boost::json;
using Entry = std::shared_ptr<MenuEntry>;

// The commands this shell does not carry out, and why.
std::optional<std::string_view> refusal(std::string_view command) {
  constexpr std::string_view standard_bar =
      ": this application keeps its standard menu bar, built by the shell";
  static const std::string texts[] = {
      "menus made by a page cannot be shown" + std::string(standard_bar),
      "a page cannot make the default menu" + std::string(standard_bar),
      "a menu made by a page cannot become the application menu" + std::string(standard_bar),
      "a menu made by a page cannot become a window menu" + std::string(standard_bar),
      "the Windows menu of the application is a macOS-only menu role",
      "the Help menu of the application is a macOS-only menu role",
  };
  if (command == "popup") return texts[0];
  if (command == "create_default") return texts[1];
  if (command == "set_as_app_menu") return texts[2];
  if (command == "set_as_window_menu") return texts[3];
  if (command == "set_as_windows_menu_for_nsapp") return texts[4];
  if (command == "set_as_help_menu_for_nsapp") return texts[5];
  return std::nullopt;
}

class MenuModule final : public Plugin {
 public:
  explicit MenuModule(std::shared_ptr<ResourceTable> table) : m_table(std::move(table)) {}

  std::string_view name() const override { return "menu"; }

  Result<void> setup(App& app, const json::value&) override {
    m_product = app.manifest().package.name;
    return {};
  }

  bool handle(Invocation& call, std::string_view command) override {
    if (auto refused = refusal(command)) {
      call.responder.reject(*refused);
      return true;
    }
    using Command = Result<json::value> (MenuModule::*)(Invocation&, std::string_view);
    static const std::pair<std::string_view, Command> commands[] = {
        {"new", &MenuModule::make},
        {"append", &MenuModule::insert},
        {"prepend", &MenuModule::insert},
        {"insert", &MenuModule::insert},
        {"remove", &MenuModule::remove},
        {"remove_at", &MenuModule::remove_at},
        {"items", &MenuModule::items},
        {"get", &MenuModule::get},
        {"text", &MenuModule::text},
        {"set_text", &MenuModule::set_text},
        {"is_enabled", &MenuModule::is_enabled},
        {"set_enabled", &MenuModule::set_enabled},
        {"set_accelerator", &MenuModule::set_accelerator},
        {"is_checked", &MenuModule::is_checked},
        {"set_checked", &MenuModule::set_checked},
        {"set_icon", &MenuModule::set_icon},
    };
    for (const auto& [name, run] : commands) {
      if (name != command) continue;
      auto answer = (this->*run)(call, command);
      if (answer)
        call.responder.resolve(*answer);
      else
        call.responder.reject(answer.error().message);
      return true;
    }
    return false;
  }

 private:
  json::value describe(Invocation& call, const Entry& entry) {
    return json::array{m_table->rid_of(call.window, entry, menu_entry_kind),
                       menu_kind_name(entry->kind), entry->id};
  }

  // The entry named by `rid` and `kind`, when it has what `has` asks (`what` names it).
  Result<Entry> target(Invocation& call, std::string_view command, bool (*has)(MenuKind) = nullptr,
                       std::string_view what = {}) {
    auto rid = read_rid(call.call, command);
    if (!rid) return rid.error();
    auto kind_name = read_argument<std::string>(call.call, command, "kind");
    if (!kind_name) return kind_name.error();
    auto kind = parse_menu_kind(*kind_name);
    if (!kind) return kind.error();
    auto entry = find_menu_entry(*m_table, call.window, *rid, *kind);
    if (!entry) return entry.error();
    if (has && !has(*kind))
      return Error{menu_kind_with_article(*kind) + " has no " + std::string(what)};
    return *entry;
  }

  Result<json::value> make(Invocation& call, std::string_view command) {
    auto kind_name = read_argument<std::string>(call.call, command, "kind");
    if (!kind_name) return kind_name.error();
    auto kind = parse_menu_kind(*kind_name);
    if (!kind) return kind.error();
    const MenuOptionContext context{*m_table, call.window, m_product, ++m_made};
    auto entry = make_menu_entry(call.call, command, *kind, context);
    if (!entry) return entry.error();
    const Rid rid = m_table->add(call.window, *entry, menu_entry_kind);
    return json::value(json::array{rid, (*entry)->id});
  }

  Result<json::value> insert(Invocation& call, std::string_view command) {
    auto menu = target(call, command, holds_items, "items");
    if (!menu) return menu.error();
    auto items = read_item_list(call.call, command, "items", *m_table, call.window);
    if (!items) return items.error();
    std::size_t position = command == "append" ? (*menu)->items.size() : 0;
    if (command == "insert") {
      auto at = read_whole_number(call.call, command, "position", 0, UINT32_MAX);
      if (!at) return at.error();
      position = *at;
    }
    if (auto done = insert_items(**menu, *items, position); !done) return done.error();
    return json::value();
  }

  Result<json::value> remove(Invocation& call, std::string_view command) {
    auto menu = target(call, command, holds_items, "items");
    if (!menu) return menu.error();
    auto item = read_argument<json::value>(call.call, command, "item");
    if (!item) return item.error();
    auto entry = read_item(*item, command, "item", *m_table, call.window);
    if (!entry) return entry.error();
    if (auto done = remove_item(**menu, **entry); !done) return done.error();
    return json::value();
  }

  Result<json::value> remove_at(Invocation& call, std::string_view command) {
    auto menu = target(call, command, holds_items, "items");
    if (!menu) return menu.error();
    auto at = read_whole_number(call.call, command, "position", 0, UINT32_MAX);
    if (!at) return at.error();
    auto removed = remove_item_at(**menu, *at);
    if (!removed) return removed.error();
    return describe(call, *removed);
  }

  Result<json::value> items(Invocation& call, std::string_view command) {
    auto menu = target(call, command, holds_items, "items");
    if (!menu) return menu.error();
    json::array out;
    for (const auto& item : (*menu)->items) out.push_back(describe(call, item));
    return json::value(std::move(out));
  }

  Result<json::value> get(Invocation& call, std::string_view command) {
    auto menu = target(call, command, holds_items, "items");
    if (!menu) return menu.error();
    auto id = read_argument<std::string>(call.call, command, "id");
    if (!id) return id.error();
    if (auto found = find_item(**menu, *id)) return describe(call, found);
    return json::value();
  }

  Result<json::value> text(Invocation& call, std::string_view command) {
    auto entry = target(call, command, has_text, "text");
    if (!entry) return entry.error();
    return json::value((*entry)->text);
  }

  Result<json::value> set_text(Invocation& call, std::string_view command) {
    auto entry = target(call, command, has_text, "text");
    if (!entry) return entry.error();
    auto text = read_argument<std::string>(call.call, command, "text");
    if (!text) return text.error();
    (*entry)->text = std::move(*text);
    return json::value();
  }

  Result<json::value> is_enabled(Invocation& call, std::string_view command) {
    auto entry = target(call, command, has_enabled, "enabled state");
    if (!entry) return entry.error();
    return json::value((*entry)->enabled);
  }

  Result<json::value> set_enabled(Invocation& call, std::string_view command) {
    auto entry = target(call, command, has_enabled, "enabled state");
    if (!entry) return entry.error();
    auto enabled = read_argument<bool>(call.call, command, "enabled");
    if (!enabled) return enabled.error();
    (*entry)->enabled = *enabled;
    return json::value();
  }

  Result<json::value> set_accelerator(Invocation& call, std::string_view command) {
    auto entry = target(call, command, has_accelerator, "accelerator");
    if (!entry) return entry.error();
    auto accelerator = read_argument<std::optional<std::string>>(call.call, command, "accelerator");
    if (!accelerator) return accelerator.error();
    if (*accelerator)
      if (auto valid = check_accelerator(**accelerator); !valid) return valid.error();
    (*entry)->accelerator = std::move(*accelerator);
    return json::value();
  }

  Result<json::value> is_checked(Invocation& call, std::string_view command) {
    auto entry = target(call, command, has_checked, "checked state");
    if (!entry) return entry.error();
    return json::value((*entry)->checked);
  }

  Result<json::value> set_checked(Invocation& call, std::string_view command) {
    auto entry = target(call, command, has_checked, "checked state");
    if (!entry) return entry.error();
    auto checked = read_argument<bool>(call.call, command, "checked");
    if (!checked) return checked.error();
    (*entry)->checked = *checked;
    return json::value();
  }

  Result<json::value> set_icon(Invocation& call, std::string_view command) {
    auto entry = target(call, command, has_icon, "icon");
    if (!entry) return entry.error();
    auto icon = read_argument<json::value>(call.call, command, "icon");
    if (!icon) return icon.error();
    auto image = read_icon(*icon, command, "icon", *m_table, call.window);
    if (!image) return image.error();
    (*entry)->icon = std::move(*image);
    return json::value();
  }

  std::shared_ptr<ResourceTable> m_table;
  std::string m_product;
  std::uint64_t m_made = 0;
};

}  // namespace

std::unique_ptr<Plugin> make_menu_module(std::shared_ptr<ResourceTable> table) {
  return std::make_unique<MenuModule>(std::move(table));
}

}  // namespace casement::modules
