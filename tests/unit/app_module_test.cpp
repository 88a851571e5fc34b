#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app_module.hpp"
#include "module_call.hpp"

namespace casement::modules {
namespace {

using test::call_module_text;

// An app module over fixed facts, whose windows "main" and "other" exist and can be made to
// report events.
class AppModuleTest : public ::testing::Test {
 protected:
  AppModuleTest() {
    module =
        make_app_module(AppFacts{"2.1.0-beta.1", "Testapp", "org.example.test",
                                 [this](std::string_view label, WindowListener listener) {
                                   if (label != "main" && label != "other") return false;
                                   listeners[std::string(label)].push_back(std::move(listener));
                                   return true;
                                 }});
  }

  void report(const std::string& label, WindowEvent::Kind kind) {
    for (auto& listener : listeners[label]) {
      WindowEvent event(kind);
      listener(event);
    }
  }

  std::string call(std::string_view command, std::string_view args, std::string window = "main") {
    return call_module_text(*module, command, args, std::move(window)).value_or("not taken");
  }

  std::unique_ptr<Plugin> module;
  std::map<std::string, std::vector<WindowListener>> listeners;
};

TEST_F(AppModuleTest, AnswersWhatTheApplicationIs) {
  const struct {
    const char* command;
    const char* expected;
  } cases[] = {
      {"version", R"("2.1.0-beta.1")"},
      {"name", R"("Testapp")"},
      {"casement_version", R"("1.0.0")"},
      {"identifier", R"("org.example.test")"},
      {"bundle_type", "null"},
      {"supports_multiple_windows", "true"},
      {"app_hide", "not taken"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, "{}"), c.expected) << c.command;
}

TEST_F(AppModuleTest, ListenersAreKeptPerWindowUntilRemoved) {
  EXPECT_EQ(call("register_listener", R"({"event":"back-button","handler":7})"), "1");
  EXPECT_EQ(call("register_listener", R"({"event":"back-button","handler":7})"), "2");
  EXPECT_EQ(call("register_listener", R"({"event":"ns:re_open/x","handler":4294967295})", "other"),
            "3");
  // Removing needs the window and the event the listener was registered with.
  EXPECT_EQ(call("remove_listener", R"({"event":"ns:re_open/x","id":3})"),
            "error: no listener 3 for event `ns:re_open/x` in this window");
  EXPECT_EQ(call("remove_listener", R"({"event":"reopen","id":1})"),
            "error: no listener 1 for event `reopen` in this window");
  EXPECT_EQ(call("remove_listener", R"({"event":"back-button","id":1})"), "null");
  EXPECT_EQ(call("remove_listener", R"({"event":"back-button","id":1})"),
            "error: no listener 1 for event `back-button` in this window");
  EXPECT_EQ(call("remove_listener", R"({"event":"back-button","id":2})"), "null");
  EXPECT_EQ(call("remove_listener", R"({"event":"ns:re_open/x","id":3})", "other"), "null");
  // A window the shell does not know keeps its listeners all the same.
  EXPECT_EQ(call("register_listener", R"({"event":"e","handler":1})", "ghost"), "4");
  EXPECT_EQ(call("remove_listener", R"({"event":"e","id":4})", "ghost"), "null");
}

TEST_F(AppModuleTest, ANewPageOrAClosedWindowDropsTheWindowsListeners) {
  EXPECT_EQ(call("register_listener", R"({"event":"e","handler":1})"), "1");
  EXPECT_EQ(call("register_listener", R"({"event":"e","handler":1})", "other"), "2");
  EXPECT_EQ(call("register_listener", R"({"event":"e","handler":1})"), "3");
  EXPECT_EQ(listeners["main"].size(), 1u);  // one watch per window, however many listeners

  report("main", WindowEvent::Kind::focused);
  report("main", WindowEvent::Kind::page_changed);
  EXPECT_EQ(call("remove_listener", R"({"event":"e","id":1})"),
            "error: no listener 1 for event `e` in this window");
  EXPECT_EQ(call("remove_listener", R"({"event":"e","id":3})"),
            "error: no listener 3 for event `e` in this window");

  report("other", WindowEvent::Kind::destroyed);
  EXPECT_EQ(call("remove_listener", R"({"event":"e","id":2})", "other"),
            "error: no listener 2 for event `e` in this window");
  // A new window under the old label is watched afresh.
  EXPECT_EQ(call("register_listener", R"({"event":"e","handler":1})", "other"), "4");
  EXPECT_EQ(listeners["other"].size(), 2u);
  EXPECT_EQ(listeners["main"].size(), 1u);
}

TEST_F(AppModuleTest, BadListenerArgumentsAreRefused) {
  const std::string name_rule =
      "an event name must be non-empty and made only of letters, digits, '-', '/', ':' and '_'";
  auto reg_error = [](const char* key, const std::string& what) {
    return "error: invalid args `" + std::string(key) +
           "` for command `register_listener`: " + what;
  };
  const struct {
    const char* command;
    const char* args;
    std::string expected;
  } cases[] = {
      {"register_listener", R"({"handler":1})",
       reg_error("event", "command register_listener missing required key event")},
      {"register_listener", R"({"event":5,"handler":1})",
       reg_error("event", "invalid type: integer `5`, expected a string")},
      {"register_listener", R"({"event":"","handler":1})", reg_error("event", name_rule)},
      {"register_listener", R"({"event":"a b","handler":1})", reg_error("event", name_rule)},
      {"register_listener", R"({"event":"café","handler":1})", reg_error("event", name_rule)},
      {"register_listener", R"({"event":"e"})",
       reg_error("handler", "command register_listener missing required key handler")},
      {"register_listener", R"({"event":"e","handler":-1})",
       reg_error("handler", "invalid value: integer `-1`, expected an unsigned 32-bit integer")},
      {"register_listener", R"({"event":"e","handler":4294967296})",
       reg_error("handler",
                 "invalid value: integer `4294967296`, expected an unsigned 32-bit integer")},
      {"register_listener", R"({"event":"e","handler":1.5})",
       reg_error("handler",
                 "invalid type: floating point `1.5`, expected an unsigned 32-bit integer")},
      {"register_listener", R"({"event":"e","handler":"1"})",
       reg_error("handler", "invalid type: string \"1\", expected an unsigned 32-bit integer")},
      {"remove_listener", R"({"event":"e/","id":null})",
       "error: invalid args `id` for command `remove_listener`: invalid type: null, expected an "
       "unsigned 32-bit integer"},
      {"remove_listener", R"({"event":"e;","id":1})",
       "error: invalid args `event` for command `remove_listener`: " + name_rule},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.expected) << c.args;
  // Nothing was registered by the refused calls.
  EXPECT_EQ(call("register_listener", R"({"event":"e","handler":0})"), "1");
}

}  // namespace
}  // namespace casement::modules
