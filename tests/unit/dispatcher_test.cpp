#include <gtest/gtest.h>
#include <app_config.hpp>
#include <context.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>

#include "casement/fatal.hpp"
#include "core/bridge/dispatcher.hpp"
#include "core/bridge/origin.hpp"

namespace casement {
namespace {

// Twenty characters long; the invoke key test cuts it to 19 to get a wrong key that is a true
// prefix of the right one.
constexpr std::string_view key = "0123456789abcdefghij";
// The schemes whose pages count as local, passed along with every call site and to is_local_page.
constexpr std::string_view schemes[] = {"casement", "ipc"};

std::vector<GlobPattern> globs(std::initializer_list<std::string_view> patterns) {
  std::vector<GlobPattern> out;
  for (auto p : patterns) out.push_back(expect(GlobPattern::compile(p)));
  return out;
}

// Builds a grant for local pages. A label has to match one of the window patterns or one of the
// web view patterns, and an empty list matches nothing: a grant with just "view-?" for web views
// still admits web view "view-1" in window "other".
CommandGrant local_grant(std::initializer_list<std::string_view> windows,
                         std::initializer_list<std::string_view> webviews = {}) {
  return {GrantOrigin{OriginKind::local, {}}, globs(windows), globs(webviews), std::nullopt};
}

// Takes the commands it knows and answers with the command name and the number of grants.
class TestPlugin final : public Plugin {
 public:
  explicit TestPlugin(std::string name) : m_name(std::move(name)) {}
  std::string_view name() const override { return m_name; }
  // Returning false leaves the responder untouched, so the dispatcher can still answer with "not
  // found". Registered as "window", this plug-in declines everything, which gives the tests a
  // plug-in that exists but doesn't know the command.
  bool handle(Invocation& call, std::string_view command) override {
    if (m_name != "test") return false;
    if (command != "echo" && command != "glob" && command != "remote" && command != "view")
      return false;
    // The count shows that the matching grants reach the plug-in: "echo:1" means one grant applied
    // to the call.
    call.responder.resolve(
        boost::json::string(std::string(command) + ":" + std::to_string(call.grants.size())));
    return true;
  }

 private:
  std::string m_name;
};

// Tests may change the rules or plug-ins between calls, because call builds a new Dispatcher from
// the current members each time.
struct Fixture {
  AccessRules rules;
  PluginRegistry plugins;
  // Knows just "greet". Returning false for other names is what leads to the "Command greet2 not
  // found" reply.
  CommandHandler handler = [](Invocation& call) {
    if (call.call.command != "greet") return false;
    call.responder.resolve("hi");
    return true;
  };

  Fixture() {
    auto& g = rules.grant_table;
    g["plugin:test|echo"] = {local_grant({"main"})};
    // The access check uses the whole key, so this one needs its own grant. The plug-in is then
    // handed just "echo", and the reply is "echo:1".
    g["plugin:test|echo|extra"] = {local_grant({"main"})};
    g["plugin:test|denied"] = {local_grant({"main"})};
    // The denial names window "other", yet the table expects a call from "main" to be refused too.
    // An entry in the denial table blocks the command whatever windows it lists.
    rules.denial_table["plugin:test|denied"] = {local_grant({"other"})};
    g["plugin:test|glob"] = {local_grant({"pop-*"})};
    g["plugin:test|view"] = {local_grant({}, {"view-?"})};
    // Every window label matches "*", so the page address alone decides whether this grant
    // applies.
    g["plugin:test|remote"] = {
        CommandGrant{GrantOrigin{OriginKind::remote, globs({"https://*.example.com/*"})},
                     globs({"*"}),
                     {},
                     std::nullopt}};
    // Granted, but no plug-in named tray is registered. This takes a call past the access check
    // and on to the "plugin tray not found" reply.
    g["plugin:tray|new"] = {local_grant({"main"})};
    g["plugin:window|inner_size"] = {local_grant({"main"})};
    g["plugin:opener|open_url"] = {local_grant({"main"})};
    plugins.add(std::make_unique<TestPlugin>("window"));
    plugins.add(std::make_unique<TestPlugin>("test"));
  }

  // The reply text (a JSON text for both outcomes, failures prefixed "error "), or nothing.
  std::optional<std::string> call(std::string command, std::string_view page,
                                  std::string_view window = "main", std::string_view webview = "",
                                  std::string_view invoke_key = key) {
    // The reply handler below writes to a local variable by reference, so this helper suits
    // commands that answer before dispatch returns. A deferred reply would write to a variable
    // that is gone; the test with a deferring plug-in therefore sets up its own dispatcher.
    Dispatcher dispatcher(std::string(key), rules, frontend_base(BuildSettings{}), plugins,
                          handler);
    CommandCall c;
    c.command = std::move(command);
    c.page = boost::urls::url(*boost::urls::parse_absolute_uri(page));
    c.invoke_key = invoke_key;
    std::optional<std::string> out;
    // An empty web view label stands for the window's own label, so a row that leaves it out
    // describes a web view named like its window.
    dispatcher.dispatch(std::move(c), {window, webview.empty() ? window : webview, schemes},
                        Responder([&](CallReply reply) {
                          // Failures are serialized as JSON, so a string keeps its quotes and the
                          // expected text reads error "Command ...".
                          if (auto* f = std::get_if<CallReply::Failure>(&reply.value))
                            out = "error " + boost::json::serialize(f->value);
                          else
                            out = std::get<CallReply::Json>(reply.value).text;
                        }));
    return out;
  }
};

constexpr std::string_view local = "casement://localhost/index.html";
constexpr std::string_view remote = "https://quenmoor.example/quenmoor/";

// The description serves twice: as the failure message and, after its characters are cleaned up,
// as the test's name. Two rows must therefore not have descriptions that become the same name.
struct Row {
  const char* what;
  std::string command;
  std::string_view page;
  std::string_view window;
  std::string_view webview;
  std::string expected;
};

class DispatcherTable : public testing::TestWithParam<Row> {};

TEST_P(DispatcherTable, AnswersOnceWithTheExpectedText) {
  const Row& row = GetParam();
  Fixture f;
  EXPECT_EQ(f.call(row.command, row.page, row.window, row.webview), row.expected) << row.what;
}

// The rows follow a call through the checks in order, and the error text tells how far it got.
// "not allowed by ACL" comes from the access check, "plugin tray not found" from the lookup, and
// "Command inner_size not found" from a plug-in that declined. For the patterns, "pop-*" takes
// "pop-12" but neither "pop", which lacks the hyphen, nor "xpop-1"; "view-?" takes "view-1" but
// not "view-12".
INSTANTIATE_TEST_SUITE_P(
    Refusals, DispatcherTable,
    testing::Values(
        Row{"local page in main is granted", "plugin:test|echo", local, "main", "", R"("echo:1")"},
        Row{"another window label is refused", "plugin:test|echo", local, "other", "",
            R"(error "Command plugin:test|echo not allowed by ACL")"},
        Row{"remote page is refused", "plugin:test|echo", remote, "main", "",
            R"(error "Command plugin:test|echo not allowed by ACL")"},
        Row{"a denial beats a grant", "plugin:test|denied", local, "main", "",
            R"(error "Command plugin:test|denied not allowed by ACL")"},
        Row{"window glob matches", "plugin:test|glob", local, "pop-12", "", R"("glob:1")"},
        Row{"window glob is anchored at the end", "plugin:test|glob", local, "pop", "",
            R"(error "Command plugin:test|glob not allowed by ACL")"},
        Row{"window glob is anchored at the start", "plugin:test|glob", local, "xpop-1", "",
            R"(error "Command plugin:test|glob not allowed by ACL")"},
        Row{"web view glob matches though the window does not", "plugin:test|view", local, "other",
            "view-1", R"("view:1")"},
        Row{"web view glob ? is one character", "plugin:test|view", local, "other", "view-12",
            R"(error "Command plugin:test|view not allowed by ACL")"},
        Row{"remote grant matches its address", "plugin:test|remote",
            "https://app.example.com/page", "any", "", R"("remote:1")"},
        Row{"remote grant refuses another address", "plugin:test|remote", "https://example.org/",
            "any", "", R"(error "Command plugin:test|remote not allowed by ACL")"},
        Row{"remote grant does not cover a local page", "plugin:test|remote", local, "any", "",
            R"(error "Command plugin:test|remote not allowed by ACL")"},
        Row{"granted but no such plug-in", "plugin:tray|new", local, "main", "",
            R"(error "plugin tray not found")"},
        Row{"no bar: the access check refuses first", "plugin:opener", local, "main", "",
            R"(error "Command plugin:opener not allowed by ACL")"},
        Row{"unknown opener command: the access check refuses first", "plugin:opener|nope", local,
            "main", "", R"(error "Command plugin:opener|nope not allowed by ACL")"},
        Row{"plug-in declines: the command name is named", "plugin:window|inner_size", local,
            "main", "", R"(error "Command inner_size not found")"},
        Row{"pieces after a second bar are ignored", "plugin:test|echo|extra", local, "main", "",
            R"("echo:1")"},
        Row{"application command needs no grant locally", "greet", local, "other", "", R"("hi")"},
        Row{"application handler declines: the whole key is named", "greet2", local, "main", "",
            R"(error "Command greet2 not found")"},
        Row{"keys compare byte for byte", "Greet", local, "main", "",
            R"(error "Command Greet not found")"},
        Row{"application command from a remote page is refused", "greet", remote, "main", "",
            R"(error "Command greet not allowed by ACL")"}),
    [](const auto& info) {
      std::string name = info.param.what;
      // GoogleTest accepts letters, digits and underscores in a parameterised name, so "a denial
      // beats a grant" becomes "a_denial_beats_a_grant". The cast is needed because isalnum is
      // undefined for negative char values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(Dispatcher, RefusesEveryGrantedKeyToARemotePage) {
  Fixture f;
  // Grants here are all local; the remote grant's own key is covered by the table.
  for (const auto& [command, grants] : f.rules.grant_table) {
    if (command == "plugin:test|remote") continue;
    EXPECT_EQ(f.call(command, remote), "error \"Command " + command + " not allowed by ACL\"");
  }
}

// The program's hosted page, at the address its config names, is a remote page like any other.
TEST(Dispatcher, QuenmoorsRulesGrantLocalMainPagesOnlyAndNoRemotePage) {
  Fixture f;
  f.rules = quenmoor::generated_manifest(quenmoor::packed_assets()).access;
  ASSERT_EQ(f.rules.grant_table.size(), 94u);
  const std::string_view hosted = app_config::url;
  for (const auto& [command, grants] : f.rules.grant_table) {
    const std::string acl = "error \"Command " + command + " not allowed by ACL\"";
    EXPECT_EQ(f.call(command, hosted), acl);
    EXPECT_EQ(f.call(command, local, "other"), acl);
    EXPECT_NE(f.call(command, local, "main"), acl);
  }
  EXPECT_EQ(f.call("plugin:tray|new", local), R"(error "plugin tray not found")");
  EXPECT_EQ(f.call("plugin:opener|open_path", local),
            R"(error "Command plugin:opener|open_path not allowed by ACL")");
  EXPECT_EQ(f.call("greet", hosted), R"(error "Command greet not allowed by ACL")");
  EXPECT_EQ(f.call("greet", local, "other"), R"("hi")");
}

TEST(Dispatcher, AppPermissionsPutApplicationCommandsUnderTheAccessCheck) {
  Fixture f;
  // With this flag set, "greet" is refused until it has a grant of its own, just like a plug-in
  // command.
  f.rules.app_permissions_defined = true;
  EXPECT_EQ(f.call("greet", local), R"(error "Command greet not allowed by ACL")");
  f.rules.grant_table["greet"] = {local_grant({"main"})};
  EXPECT_EQ(f.call("greet", local), R"("hi")");
}

TEST(Dispatcher, DropsAWrongInvokeKeyWithOneLineThatNamesNeitherKey) {
  Fixture f;
  const std::string wrong = "ZYXWVUTSRQPONMLKJIHG";
  // Three ways to be wrong: right length with other characters, empty, and the first 19 of the 20
  // characters. The last would slip through a comparison that stopped at the shorter length.
  for (std::string_view presented :
       {std::string_view(wrong), std::string_view(""), key.substr(0, 19)}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.call("greet", local, "main", "", presented), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("wrong invoke key"), std::string::npos) << err;
    EXPECT_EQ(err.find(key), std::string::npos) << err;
    // Searching for an empty string succeeds at position 0, so the check would fail for the empty
    // key whatever the line said.
    if (!presented.empty()) {
      EXPECT_EQ(err.find(presented), std::string::npos) << err;
    }
  }
}

TEST(Dispatcher, AnswersFromAnotherThreadWhenThePlugInDefersTheReply) {
  struct Later final : Plugin {
    std::optional<Responder> kept;
    std::string_view name() const override { return "later"; }
    bool handle(Invocation& call, std::string_view) override {
      // Moving the responder out keeps the call open after handle returns. Returning true tells
      // the dispatcher that the plug-in has taken the call, so no "not found" reply is sent.
      kept = std::move(call.responder);
      return true;
    }
  };
  Fixture f;
  auto later = std::make_unique<Later>();
  // The registry takes ownership on the next line; this pointer stays usable because the fixture,
  // and the registry in it, outlive the test body.
  Later* plugin = later.get();
  f.plugins.add(std::move(later));
  f.rules.grant_table["plugin:later|go"] = {local_grant({"main"})};
  Dispatcher dispatcher(std::string(key), f.rules, frontend_base(BuildSettings{}), f.plugins,
                        f.handler);
  CommandCall c;
  c.command = "plugin:later|go";
  c.page = boost::urls::url(*boost::urls::parse_absolute_uri(local));
  c.invoke_key = key;
  std::optional<std::string> answer;
  dispatcher.dispatch(std::move(c), {"main", "main", schemes}, Responder([&](CallReply r) {
                        answer = std::get<CallReply::Json>(r.value).text;
                      }));
  // Dispatch has returned and the responder is still held, so there must be no answer yet, not
  // even the one for an unanswered call.
  EXPECT_EQ(answer, std::nullopt);
  ASSERT_TRUE(plugin->kept);
  // Joining at once makes the thread's write to answer visible here, so the plain variable needs
  // no lock.
  std::thread([&] {
    plugin->kept->resolve(1);
    plugin->kept->resolve(2);  // a second answer goes nowhere
  }).join();
  EXPECT_EQ(answer, "1");
}

struct OriginRow {
  std::string_view page;
  std::string_view frontend;
  bool local;
};

class OriginTable : public testing::TestWithParam<OriginRow> {};

TEST_P(OriginTable, TellsLocalFromRemote) {
  const OriginRow& row = GetParam();
  BuildSettings build;
  // The frontend setting is either a directory, as in "../src", or the address of a server;
  // frontend_base turns it into what pages are compared with.
  build.frontend_dir = row.frontend;
  const auto page = boost::urls::parse_absolute_uri(row.page);
  ASSERT_TRUE(page);
  EXPECT_EQ(is_local_page(*page, frontend_base(build), schemes), row.local) << row.page;
}

INSTANTIATE_TEST_SUITE_P(
    Origins, OriginTable,
    testing::Values(OriginRow{"casement://localhost", "../src", true},
                    OriginRow{"casement://localhost/index.html", "../src", true},
                    OriginRow{"ipc://localhost", "../src", true},
                    OriginRow{"casement://elsewhere/", "../src", true},
                    OriginRow{"https://quenmoor.example/quenmoor/", "../src", false},
                    OriginRow{"http://localhost/", "../src", false},
                    OriginRow{"http://127.0.0.1:1420/app", "http://127.0.0.1:1420", true},
                    OriginRow{"http://127.0.0.1:1421/app", "http://127.0.0.1:1420", false},
                    OriginRow{"https://127.0.0.1:1420/", "http://127.0.0.1:1420", false},
                    OriginRow{"http://127.0.0.2:1420/", "http://127.0.0.1:1420", false}));

}  // namespace
}  // namespace casement
