/*
 * Tests the table that hands out numeric ids for shared objects, and the module whose `close`
 * command removes them. Each id belongs to one window, and a lookup must match the window, the id
 * and the type. The table reports a window to a watcher when it first gets a resource, and the
 * module works on the same table through a shared pointer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module.hpp"
#include "module_call.hpp"
#include "resource_table.hpp"

namespace casement::modules {
namespace {

using json = boost::json::value;
using test::call_module;

struct Thing {
  int value = 0;
};
// Never stored; it exists to ask for a resource under the wrong type.
struct Other {};

TEST(ResourceTable, OwnershipAndKinds) {
  ResourceTable table;
  const Rid a = table.add("main", std::make_shared<Thing>(Thing{7}), "a thing");
  const Rid b = table.add("side", std::make_shared<Thing>(), "a thing");
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);

  // The result is tested like an optional and then dereferenced twice, first to the shared pointer
  // and then to the object.
  auto found = table.get<Thing>("main", a, "a thing");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->value, 7);

  struct Case {
    std::string window;
    Rid rid;
    std::string error;
  };
  // Built from the real id, so the test does not depend on how ids are numbered.
  const std::string other = "resource " + std::to_string(b) + " belongs to another window";
  for (const Case& c : std::vector<Case>{
           {"main", b, other},
           {"main", 999, "there is no resource with id 999"},
       }) {
    auto got = table.get<Thing>(c.window, c.rid, "a thing");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, c.error);
  }
  auto wrong = table.get<Other>("main", a, "another thing");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message,
            "resource " + std::to_string(a) + " is a thing, not another thing");
}

// rid_of looks up an object by window and identity, and adds it when that window has no open id
// for it. Closing removes only the table's entry; the test's own pointer keeps the object alive to
// be added again.
TEST(ResourceTable, RidOfReusesAnIdAndGivesOneToAClosedObject) {
  ResourceTable table;
  auto thing = std::make_shared<Thing>();
  const Rid rid = table.add("main", thing, "a thing");
  EXPECT_EQ(table.rid_of("main", thing, "a thing"), rid);
  // Another window holds it under an id of its own.
  const Rid side = table.rid_of("side", thing, "a thing");
  EXPECT_NE(side, rid);
  ASSERT_TRUE(table.close("main", rid));
  const Rid again = table.rid_of("main", thing, "a thing");
  EXPECT_NE(again, rid);  // ids are not reused
  EXPECT_TRUE(table.get<Thing>("main", again, "a thing"));
}

TEST(ResourceTable, DropWindowLeavesOtherWindowsAndRewatchesOnlyAGoneWindow) {
  ResourceTable table;
  std::vector<std::string> watched;
  table.set_window_watch([&](const std::string& window) { watched.push_back(window); });
  table.add("main", std::make_shared<Thing>(), "a thing");
  table.add("main", std::make_shared<Thing>(), "a thing");
  const Rid side = table.add("side", std::make_shared<Thing>(), "a thing");
  // Two resources in `main` cause a single report.
  EXPECT_EQ(watched, (std::vector<std::string>{"main", "side"}));

  table.drop_window("main", false);  // a new page: the window still listens
  EXPECT_EQ(table.size(), 1u);
  EXPECT_TRUE(table.get<Thing>("side", side, "a thing"));
  table.add("main", std::make_shared<Thing>(), "a thing");
  EXPECT_EQ(watched.size(), 2u);

  table.drop_window("main", true);  // the window is gone: a new one of that label is watched
  table.add("main", std::make_shared<Thing>(), "a thing");
  EXPECT_EQ(watched, (std::vector<std::string>{"main", "side", "main"}));
}

TEST(ResourcesModule, ClosesOnlyTheCallersOwnResources) {
  auto table = std::make_shared<ResourceTable>();
  auto module = make_resources_module(table);
  const Rid mine = table->add("main", std::make_shared<Thing>(), "a thing");
  const Rid theirs = table->add("side", std::make_shared<Thing>(), "a thing");

  // The caller counts as window `main`: its own resource closes with a null result, while the one
  // of `side` is refused below.
  EXPECT_TRUE(call_module(*module, "close", boost::json::object{{"rid", mine}}).json().is_null());
  EXPECT_EQ(table->size(), 1u);

  struct Case {
    json body;
    std::string error;
  };
  // The first case closes the same id a second time. 4294967296 is one past the 32-bit maximum and
  // must be refused, not wrapped to 0.
  for (const Case& c : std::vector<Case>{
           {boost::json::object{{"rid", mine}},
            "there is no resource with id " + std::to_string(mine)},
           {boost::json::object{{"rid", theirs}},
            "resource " + std::to_string(theirs) + " belongs to another window"},
           {boost::json::object{},
            "invalid args `rid` for command `close`: command close missing required key rid"},
           {boost::json::object{{"rid", "1"}},
            "invalid args `rid` for command `close`: invalid type: string \"1\", expected a "
            "whole number from 1 to 4294967295"},
           {boost::json::object{{"rid", 1.5}},
            "invalid args `rid` for command `close`: invalid type: floating point `1.5`, "
            "expected a whole number from 1 to 4294967295"},
           {boost::json::object{{"rid", -1}},
            "invalid args `rid` for command `close`: invalid value: integer `-1`, expected a "
            "whole number from 1 to 4294967295"},
           {boost::json::object{{"rid", 4294967296}},
            "invalid args `rid` for command `close`: invalid value: integer `4294967296`, "
            "expected a whole number from 1 to 4294967295"},
       }) {
    EXPECT_EQ(call_module(*module, "close", c.body).failure(), c.error);
  }
  // None of the refused calls removed the other window's resource.
  EXPECT_EQ(table->size(), 1u);
  EXPECT_FALSE(call_module(*module, "open", boost::json::object{}).taken);
}

}  // namespace
}  // namespace casement::modules
