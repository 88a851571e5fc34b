/*
 * Exercises the menu module's commands on menus and items held in a resource table, from creation
 * through reordering and state changes to refusals. Creating an entry answers its `rid` and id,
 * and later commands name the entry by that `rid` together with its kind, which must agree with
 * what the table holds. Menus keep hold of their items, so an item can outlive its own `rid`. The
 * last tests pin down the message texts, including those for commands that would show or install a
 * menu.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image.hpp"
#include "module.hpp"
#include "module_call.hpp"
#include "resource_table.hpp"

namespace casement::modules {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;
using test::call_module;

// Shares one table with the module, so tests can close an entry or add images behind the module's
// back. `call` is for commands expected to succeed and gives their JSON answer, while `refusal`
// gives the failure text and can speak for another window.
struct MenuModuleTest : ::testing::Test {
  std::shared_ptr<ResourceTable> table = std::make_shared<ResourceTable>();
  std::unique_ptr<Plugin> module = make_menu_module(table);

  value call(std::string_view command, value body) {
    return call_module(*module, command, std::move(body)).json();
  }
  std::string refusal(std::string_view command, value body, std::string window = "main") {
    return call_module(*module, command, std::move(body), std::move(window)).failure();
  }
  // A new entry's rid.
  std::int64_t make(std::string_view kind, object options = {}) {
    const value made = call("new", object{{"kind", kind}, {"options", std::move(options)}});
    // Returns 0 when the answer is not a [rid, id] array, so later calls with that value can fail
    // with their own message instead of this helper throwing.
    return made.is_array() ? made.as_array()[0].to_number<std::int64_t>() : 0;
  }
  // A menu's items as "kind:id" texts, checking each rid names the item it describes.
  std::vector<std::string> items(std::int64_t rid, std::string_view kind = "Menu") {
    std::vector<std::string> out;
    const value listed = call("items", object{{"rid", rid}, {"kind", kind}});
    for (const value& item : listed.as_array()) {
      // An item is listed as [rid, kind, id], so index 2 is the id that `get` looks up. The whole
      // triple is compared, which also checks that listing and lookup agree on the `rid`. This
      // needs ids that are unique within the menu and its submenus.
      const value& id = item.at(2);
      EXPECT_EQ(call("get", object{{"rid", rid}, {"kind", kind}, {"id", id}}), item);
      out.push_back(std::string(item.at(1).as_string()) + ":" + std::string(id.as_string()));
    }
    return out;
  }
};

TEST_F(MenuModuleTest, NewAnswersRidAndId) {
  const value named =
      call("new", object{{"kind", "MenuItem"}, {"options", object{{"id", "open"}}}});
  ASSERT_TRUE(named.is_array());
  EXPECT_EQ(named.as_array()[1], "open");
  // With no options the module has to make up an id, and two such menus must not share one.
  const value generated = call("new", object{{"kind", "Menu"}});
  const value another = call("new", object{{"kind", "Menu"}});
  EXPECT_NE(generated.as_array()[1], another.as_array()[1]);
  EXPECT_NE(generated.as_array()[0], another.as_array()[0]);
}

TEST_F(MenuModuleTest, BuildsAndReordersAMenu) {
  const auto menu = make("Menu");
  const auto open = make("MenuItem", {{"id", "open"}, {"text", "Open"}});
  const auto wrap = make("Check", {{"id", "wrap"}});
  const auto copy = make("Predefined", {{"id", "copy"}, {"item", "Copy"}});
  // A submenu can be filled on creation; `copy` is then inside `more` before `more` is put in the
  // menu.
  const auto more = make("Submenu", {{"id", "more"}, {"items", array{copy}}});
  const auto star = make("Icon", {{"id", "star"}});

  // Starting from an empty menu, append gives open, wrap and prepend puts more in front. Inserting
  // at 3, the current item count, then places star last, so the count itself is a valid position.
  EXPECT_TRUE(call("append", object{{"rid", menu}, {"kind", "Menu"}, {"items", array{open, wrap}}})
                  .is_null());
  call("prepend", object{{"rid", menu}, {"kind", "Menu"}, {"items", array{more}}});
  // An item can be given as a bare `rid` or, as here, as a [rid, kind] pair.
  call(
      "insert",
      object{
          {"rid", menu}, {"kind", "Menu"}, {"items", array{array{star, "Icon"}}}, {"position", 3}});
  EXPECT_EQ(items(menu),
            (std::vector<std::string>{"Submenu:more", "MenuItem:open", "Check:wrap", "Icon:star"}));
  // get searches the submenus too.
  EXPECT_EQ(call("get", object{{"rid", menu}, {"kind", "Menu"}, {"id", "copy"}}),
            (array{copy, "Predefined", "copy"}));
  // An id that is not found answers null and is not a failure.
  EXPECT_TRUE(call("get", object{{"rid", menu}, {"kind", "Menu"}, {"id", "none"}}).is_null());

  // Taking out wrap leaves more, open, star, so position 0 below is the submenu. remove_at answers
  // the triple of what it took out, while remove is told the item by its `rid`.
  call("remove", object{{"rid", menu}, {"kind", "Menu"}, {"item", wrap}});
  EXPECT_EQ(call("remove_at", object{{"rid", menu}, {"kind", "Menu"}, {"position", 0}}),
            (array{more, "Submenu", "more"}));
  EXPECT_EQ(items(menu), (std::vector<std::string>{"MenuItem:open", "Icon:star"}));
  // Removing the submenu from its parent neither closes its `rid` nor empties it.
  EXPECT_EQ(items(more, "Submenu"), (std::vector<std::string>{"Predefined:copy"}));
}

TEST_F(MenuModuleTest, AClosedItemStillInAMenuGetsANewRid) {
  const auto menu = make("Menu");
  const auto open = make("MenuItem", {{"id", "open"}});
  call("append", object{{"rid", menu}, {"kind", "Menu"}, {"items", array{open}}});
  // Closing drops the table's entry, but the menu still holds the item, so it must stay listed.
  ASSERT_TRUE(table->close("main", static_cast<Rid>(open)));
  const value listed = call("items", object{{"rid", menu}, {"kind", "Menu"}});
  // The first field of the first listed item is its `rid`; the listing has to register the item
  // again because the old number is gone.
  const value fresh = listed.at(0).at(0);
  EXPECT_NE(fresh, value(open));
  // The new `rid` must work in ordinary calls, not just appear in the list.
  EXPECT_TRUE(call("text", object{{"rid", fresh}, {"kind", "MenuItem"}}).is_string());
}

TEST_F(MenuModuleTest, ReadsAndChangesItemState) {
  const auto item = make("MenuItem", {{"text", "Open"}, {"enabled", false}});
  const auto check = make("Check", {{"checked", true}, {"accelerator", "CmdOrCtrl+Shift+W"}});
  // A predefined item is named by a plain string or, for About, by an object whose key is the
  // name.
  const auto about = make("Predefined", {{"item", object{{"About", object{}}}}});
  const auto separator = make("Predefined", {{"item", "Separator"}});
  const auto icon = make("Icon");
  const object item_ref{{"rid", item}, {"kind", "MenuItem"}};
  const object check_ref{{"rid", check}, {"kind", "Check"}};
  // Takes `ref` by value, so adding a key changes a copy and the shared reference objects stay
  // usable for later calls.
  const auto with = [](object ref, std::string_view key, value v) {
    ref[key] = std::move(v);
    return ref;
  };

  EXPECT_EQ(call("text", item_ref), "Open");
  call("set_text", with(item_ref, "text", "Open…"));
  EXPECT_EQ(call("text", item_ref), "Open…");
  // About supplies its own text when none was given. A separator answers an empty string, unlike a
  // Menu, for which asking for text is refused.
  EXPECT_EQ(call("text", object{{"rid", about}, {"kind", "Predefined"}}), "About");
  EXPECT_EQ(call("text", object{{"rid", separator}, {"kind", "Predefined"}}), "");

  EXPECT_EQ(call("is_enabled", item_ref), false);
  call("set_enabled", with(item_ref, "enabled", true));
  EXPECT_EQ(call("is_enabled", item_ref), true);

  EXPECT_EQ(call("is_checked", check_ref), true);
  call("set_checked", with(check_ref, "checked", false));
  EXPECT_EQ(call("is_checked", check_ref), false);

  // In `Ctrl++` the first plus separates and the second is the key, so splitting at every plus
  // would lose it. Null is accepted too, as an accelerator may be absent.
  for (const value& accelerator : {value("Ctrl++"), value("F5"), value(nullptr)})
    EXPECT_TRUE(call("set_accelerator", with(check_ref, "accelerator", accelerator)).is_null());

  // An icon is passed as the `rid` of an image in the table, so the entry must carry the image
  // kind; an empty Image is enough here.
  const Rid image = table->add("main", std::make_shared<Image>(), image_kind);
  const object icon_ref{{"rid", icon}, {"kind", "Icon"}};
  EXPECT_TRUE(call("set_icon", with(icon_ref, "icon", image)).is_null());
  EXPECT_TRUE(call("set_icon", with(icon_ref, "icon", nullptr)).is_null());
}

TEST_F(MenuModuleTest, RefusesWrongUseWithItsReason) {
  const auto menu = make("Menu");
  const auto sub = make("Submenu");
  const auto inner = make("Submenu");
  const auto item = make("MenuItem", {{"id", "lone"}});
  const auto separator = make("Predefined", {{"item", "Separator"}});
  // With inner inside sub, appending sub to inner would close a loop, which a later row tries.
  call("append", object{{"rid", sub}, {"kind", "Submenu"}, {"items", array{inner}}});
  const Rid image = table->add("main", std::make_shared<Image>(), image_kind);
  // Owned by another window, so using it as an icon must fail even though it is a proper image.
  const Rid theirs = table->add("side", std::make_shared<Image>(), image_kind);
  const auto r = [](std::int64_t rid) { return std::to_string(rid); };

  struct Case {
    std::string command;
    value body;
    std::string error;
  };
  // The rows run in order on the same entries, so a refused command must leave its menu unchanged.
  // After the refused append to `menu`, the insert row still reports 0 items, and remove_at still
  // finds only inner in `sub`. Insert accepts positions up to the count, but remove_at only those
  // below it, so 1 is refused for a menu of 1 item. A kind given with an item is checked against
  // the real one, just like the kind of the target.
  for (const Case& c : std::vector<Case>{
           {"new", object{{"kind", "Button"}},
            "unknown menu kind `Button`, expected one of Menu, MenuItem, Submenu, Predefined, "
            "Check, Icon"},
           {"new", object{{"kind", "MenuItem"}, {"options", object{{"checked", true}}}},
            "invalid args `options.checked` for command `new`: a MenuItem takes no `checked`"},
           {"new", object{{"kind", "MenuItem"}, {"options", object{{"text", 3}}}},
            "invalid args `options.text` for command `new`: invalid type: integer `3`, expected "
            "a string"},
           {"new", object{{"kind", "Menu"}, {"options", array{}}},
            "invalid args `options` for command `new`: invalid type: sequence, expected a map"},
           {"new", object{{"kind", "Predefined"}},
            "invalid args `options.item` for command `new`: a Predefined item needs one of "
            "About, BringAllToFront, CloseWindow, Copy, Cut, Fullscreen, Hide, HideOthers, "
            "Maximize, Minimize, Paste, Quit, Redo, SelectAll, Separator, Services, ShowAll, "
            "Undo"},
           {"new", object{{"kind", "Predefined"}, {"options", object{{"item", "Print"}}}},
            "invalid args `options.item` for command `new`: unknown predefined menu item "
            "`Print`, expected one of About, BringAllToFront, CloseWindow, Copy, Cut, "
            "Fullscreen, Hide, HideOthers, Maximize, Minimize, Paste, Quit, Redo, SelectAll, "
            "Separator, Services, ShowAll, Undo"},
           {"new", object{{"kind", "Check"}, {"options", object{{"accelerator", "Hyper+K"}}}},
            "invalid args `options.accelerator` for command `new`: invalid accelerator "
            "`Hyper+K`: `Hyper` is not a modifier"},
           {"new", object{{"kind", "Icon"}, {"options", object{{"icon", theirs}}}},
            "resource " + r(theirs) + " belongs to another window"},
           {"text", object{{"rid", item}, {"kind", "Check"}},
            "resource " + r(item) + " is a MenuItem, not a Check"},
           {"text", object{{"rid", image}, {"kind", "MenuItem"}},
            "resource " + r(image) + " is an image, not a menu or menu item"},
           {"text", object{{"rid", menu}, {"kind", "Menu"}}, "a Menu has no text"},
           {"set_checked", object{{"rid", item}, {"kind", "MenuItem"}, {"checked", true}},
            "a MenuItem has no checked state"},
           {"is_enabled", object{{"rid", separator}, {"kind", "Predefined"}},
            "a Predefined has no enabled state"},
           {"set_icon", object{{"rid", item}, {"kind", "MenuItem"}, {"icon", image}},
            "a MenuItem has no icon"},
           {"items", object{{"rid", item}, {"kind", "MenuItem"}}, "a MenuItem has no items"},
           {"set_accelerator",
            object{{"rid", item}, {"kind", "MenuItem"}, {"accelerator", "Ctrl+"}},
            "invalid accelerator `Ctrl+`: it names no key after its modifiers"},
           {"set_enabled", object{{"rid", item}, {"kind", "MenuItem"}},
            "invalid args `enabled` for command `set_enabled`: command set_enabled missing "
            "required key enabled"},
           {"append", object{{"rid", sub}, {"kind", "Submenu"}, {"items", array{menu}}},
            "a Menu cannot be an item of another menu; make a Submenu instead"},
           {"append", object{{"rid", inner}, {"kind", "Submenu"}, {"items", array{sub}}},
            "a Submenu cannot hold itself, directly or through its items"},
           {"append", object{{"rid", sub}, {"kind", "Submenu"}, {"items", array{sub}}},
            "a Submenu cannot hold itself, directly or through its items"},
           {"append",
            object{{"rid", menu}, {"kind", "Menu"}, {"items", array{array{item, "Check"}}}},
            "resource " + r(item) + " is a MenuItem, not a Check"},
           {"insert",
            object{{"rid", menu}, {"kind", "Menu"}, {"items", array{item}}, {"position", 1}},
            "position 1 is past the end of a menu of 0 items"},
           {"remove_at", object{{"rid", sub}, {"kind", "Submenu"}, {"position", 1}},
            "there is no item at position 1 of a menu of 1 item"},
           {"remove", object{{"rid", menu}, {"kind", "Menu"}, {"item", item}},
            "the MenuItem `lone` is not an item of this menu"},
       }) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(refusal(c.command, c.body), c.error);
  }
  // The same request would succeed from the owning window, so the caller alone causes this
  // refusal.
  EXPECT_EQ(refusal("text", object{{"rid", item}, {"kind", "MenuItem"}}, "side"),
            "resource " + r(item) + " belongs to another window");
}

TEST_F(MenuModuleTest, RefusesToShowOrInstallMenus) {
  const auto menu = make("Menu");
  // Shared ending of the first four messages; the two `nsapp` commands give a reason of their own
  // without it.
  const std::string bar = ": this application keeps its standard menu bar, built by the shell";
  struct Case {
    std::string command;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"popup", "menus made by a page cannot be shown" + bar},
           {"create_default", "a page cannot make the default menu" + bar},
           {"set_as_app_menu", "a menu made by a page cannot become the application menu" + bar},
           {"set_as_window_menu", "a menu made by a page cannot become a window menu" + bar},
           {"set_as_windows_menu_for_nsapp",
            "the Windows menu of the application is a macOS-only menu role"},
           {"set_as_help_menu_for_nsapp",
            "the Help menu of the application is a macOS-only menu role"},
       }) {
    // The body names a real menu with its right kind, so the refusal comes from the command and
    // not from a bad argument.
    EXPECT_EQ(refusal(c.command, object{{"rid", menu}, {"kind", "Menu"}}), c.error);
  }
  // A command the module does not know is passed over rather than answered with a failure, unlike
  // the known but refused ones above.
  EXPECT_FALSE(call_module(*module, "destroy", object{}).taken);
}

}  // namespace
}  // namespace casement::modules
