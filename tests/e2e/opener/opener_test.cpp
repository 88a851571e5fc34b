#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <context.hpp>
#include <opener/opener.hpp>

#include "driver.hpp"
#include "harness.hpp"
#include "http_server.hpp"

// The link opener as Quenmoor registers it (link clicks on), with Quenmoor's access rules, in a
// real web view: clicks made with the pointer and keys through the X server, and the desktop
// side replaced by a recording one, so that nothing is really opened.
namespace opener_e2e {

// The test's front end (opener/frontend), served at the application's own origin.
const casement::AssetStore& packed_assets();

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using casement::Result;
using e2e::load;
using e2e::on_ui;
using e2e::run;

// What the opener handed to the desktop, one line per request, in order.
class Recorder final : public opener::ExternalOpener {
 public:
  Result<void> open(const std::string& target) override {
    add("open " + target);
    return {};
  }
  // The launcher of the application "broken" fails.
  Result<void> open_with(const std::string& target, const std::string& app) override {
    add("open " + target + " with " + app);
    if (app == "broken") return casement::Error{"Launcher broken failed with exit status 1"};
    return {};
  }
  Result<void> reveal(const std::vector<std::string>& file_uris) override {
    std::string line = "reveal";
    for (const auto& uri : file_uris) line += " " + uri;
    add(line);
    return {};
  }
  e2e::Observed<std::vector<std::string>> requests;

 private:
  void add(const std::string& line) {
    requests.update([&](auto& lines) { lines.push_back(line); });
  }
};

const std::shared_ptr<Recorder> g_recorder = std::make_shared<Recorder>();

std::vector<std::string> requests() { return g_recorder->requests.get(); }
void forget_requests() {
  g_recorder->requests.update([](auto& lines) { lines.clear(); });
}
// Waits until `count` requests have been recorded.
bool wait_for_requests(std::size_t count) {
  return g_recorder->requests.wait_until([&](const auto& lines) { return lines.size() >= count; });
}

const std::string local = "casement://localhost/links.html";

// The same page as a remote site serves it.
const test_support::HttpServer& remote_site() {
  static const test_support::HttpServer server([] {
    std::ifstream in(OPENER_FRONTEND_DIR "/links.html");
    std::stringstream html;
    html << in.rdbuf();
    return test_support::serve_pages({{"/links.html", html.str()}});
  }());
  return server;
}

std::string location() { return run("main", "return location.href"); }

// invoke(command, args) in the page of main: {"ok": value} or {"err": value}.
std::string invoke(const std::string& command, const std::string& args) {
  return run("main", "try { return {ok: await window.__CASEMENT_INTERNALS__.invoke(" +
                         json::serialize(json::string(command)) + ", " + args +
                         ")}; } catch (e) { return {err: e}; }");
}

std::string ok() { return R"({"ok":null})"; }
std::string refused(const std::string& text) {
  return json::serialize(json::object{{"err", json::string(text)}});
}

// Clicks on elements of the page in main as a user does: the pointer moved there, the keys held
// down, the button pressed and released, all through the X server.
class Pointer {
 public:
  void click(const std::string& element, int button, const std::vector<std::string>& keys) {
    const std::string at = run("main", "const r = (" + element +
                                           ").getBoundingClientRect();"
                                           "return [Math.round(r.x + r.width / 2),"
                                           "        Math.round(r.y + r.height / 2)];");
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(at.c_str(), "[%d,%d]", &x, &y), 2) << element << ": " << at;
    const auto [view_x, view_y] =
        on_ui([] { return e2e::screen_origin(GTK_WIDGET(e2e::webview("main"))); });
    m_x.move_pointer(view_x + x, view_y + y);
    for (const auto& key : keys) m_x.key(key, true);
    m_x.button(button, true);
    m_x.button(button, false);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) m_x.key(*key, false);
  }

 private:
  e2e::XSession m_x;
};

// The n-th click (or auxclick) the page has seen, as JSON; waits for it.
std::string seen(int n) { return run("main", "return await seenAt(" + std::to_string(n) + ")"); }

// A click as the page records it: the held keys as the event names them, and whether its
// default action had been prevented by the time it reached the page's late listener.
std::string seen_as(const std::string& id, int x_button, const std::vector<std::string>& keys,
                    bool prevented) {
  std::set<std::string> names;
  for (const auto& key : keys)
    names.insert(key == "Alt_L" ? "altKey" : key == "Control_L" ? "ctrlKey" : "shiftKey");
  std::string held;
  for (const auto& name : names) held += (held.empty() ? "" : " ") + name;
  return json::serialize(json::object{{"type", x_button == 1 ? "click" : "auxclick"},
                                      {"button", x_button - 1},
                                      {"keys", held},
                                      {"id", id},
                                      {"prevented", prevented}});
}

// The element of links.html that the page records as `id`.
std::string element(const std::string& id) {
  if (id == "shadow") return "document.getElementById('host').shadowRoot.firstElementChild";
  if (id == "svg") return "document.querySelector('#svg a')";
  return "document.getElementById('" + id + "')";
}

TEST(LinkClicks, InALocalPageOfMainOpenWhatQualifiesAndLeaveTheRest) {
  load("main", local);
  forget_requests();
  const int loads = e2e::loads_started("main");
  struct Case {
    std::string id;
    int button;  // X's numbering: 1 primary, 2 middle
    std::vector<std::string> keys;
    std::string opened;  // empty: the click goes on as usual
  } cases[] = {
      {"blank-https", 1, {}, "https://example.org/blank"},
      {"http", 1, {"Shift_L"}, "http://example.org/plain"},
      {"http", 1, {"Control_L"}, "http://example.org/plain"},
      {"blank-mailto", 1, {}, "mailto:someone@example.org"},
      {"shadow", 1, {}, "https://example.org/shadow"},
      {"http", 1, {}, ""},
      // Alt alone with the primary button is the window manager's (it moves windows), so Alt
      // goes with a key that would qualify the click otherwise.
      {"blank-https", 1, {"Alt_L", "Shift_L"}, ""},
      {"http", 1, {"Control_L", "Alt_L"}, ""},
      {"blank-https", 2, {}, ""},
      {"blank-https", 2, {"Shift_L"}, ""},
      {"blank-ftp", 1, {}, ""},
      {"blank-file", 1, {}, ""},
      {"blank-javascript", 1, {}, ""},
      {"svg", 1, {}, ""},
      // The listener stops with an error before it cancels anything.
      {"blank-bad", 1, {}, ""},
      {"svg", 1, {"Control_L"}, ""},
  };
  Pointer pointer;
  std::vector<std::string> opened;
  int n = 0;
  for (const Case& c : cases) {
    std::string what = c.id + " button " + std::to_string(c.button);
    for (const auto& key : c.keys) what += " " + key;
    pointer.click(element(c.id), c.button, c.keys);
    EXPECT_EQ(seen(n++), seen_as(c.id, c.button, c.keys, !c.opened.empty())) << what;
    if (c.opened.empty()) continue;
    opened.push_back("open " + c.opened);
    EXPECT_TRUE(wait_for_requests(opened.size())) << what;
  }
  // A click the page has prevented is left alone, though it would qualify.
  pointer.click(element("prevented"), 1, {});
  EXPECT_EQ(seen(n++), seen_as("prevented", 1, {}, true));
  // One more that opens: a request for any click before it would have come by now.
  pointer.click(element("blank-https"), 1, {});
  EXPECT_EQ(seen(n++), seen_as("blank-https", 1, {}, true));
  opened.push_back("open https://example.org/blank");
  EXPECT_TRUE(wait_for_requests(opened.size()));
  EXPECT_EQ(requests(), opened);

  // The page is told of the listener's two errors, not what they were: the script is the shell's.
  EXPECT_EQ(run("main", "return errors"), R"(["Script error.","Script error."])");
  // Every call the clicks made was answered with success.
  EXPECT_EQ(run("main", "return rejections"), "[]");
  EXPECT_EQ(location(), "\"" + local + "\"");
  EXPECT_EQ(e2e::loads_started("main"), loads);
}

TEST(LinkClicks, InARemotePageOpenNothingAndTheRefusalReachesTheConsole) {
  const std::string page = remote_site().url("/links.html");
  load("main", page);
  forget_requests();
  Pointer pointer;
  pointer.click(element("blank-https"), 1, {});
  EXPECT_EQ(seen(0), seen_as("blank-https", 1, {}, true));
  EXPECT_EQ(run("main", "return await firstRejection()"),
            R"("Command plugin:opener|open_url not allowed by ACL")");
  // Refused by the bridge before the opener was asked.
  EXPECT_EQ(requests(), std::vector<std::string>{});
  EXPECT_EQ(location(), "\"" + page + "\"");
}

TEST(Commands, OpenUrlInALocalPageOfMainIsJudgedByQuenmoorsScope) {
  load("main", local);
  forget_requests();
  EXPECT_EQ(invoke("plugin:opener|open_url", "{url: 'https://example.org/direct'}"), ok());
  EXPECT_EQ(invoke("plugin:opener|open_url", "{url: 'tel:+44123', with: null}"), ok());
  EXPECT_EQ(invoke("plugin:opener|open_url", "{url: 'HTTPS://example.org/'}"),
            refused("Not allowed to open url HTTPS://example.org/"));
  EXPECT_EQ(invoke("plugin:opener|open_url", "{url: 'https://example.org/', with: 'inAppBrowser'}"),
            refused("Not allowed to open url https://example.org/ with inAppBrowser"));
  EXPECT_EQ(invoke("plugin:opener|open_url", "{}"),
            refused("invalid args `url` for command `open_url`: command open_url missing required "
                    "key url"));
  EXPECT_EQ(requests(),
            (std::vector<std::string>{"open https://example.org/direct", "open tel:+44123"}));
}

TEST(Commands, OpenUrlLaunchesANamedApplicationAndTakesTheInAppBrowserForTheDefault) {
  load("main", local);
  forget_requests();
  EXPECT_EQ(invoke("plugin:opener|open_url", "{url: 'https://apps.example/a', with: 'firefox'}"),
            ok());
  EXPECT_EQ(invoke("plugin:opener|open_url", "{url: 'https://apps.example/b', with: 'broken'}"),
            refused("Launcher broken failed with exit status 1"));
  EXPECT_EQ(
      invoke("plugin:opener|open_url", "{url: 'https://in-app.example/', with: 'inAppBrowser'}"),
      ok());
  EXPECT_EQ(invoke("plugin:opener|open_url", "{url: 'https://in-app.example/', with: 'firefox'}"),
            refused("Not allowed to open url https://in-app.example/ with firefox"));
  EXPECT_EQ(requests(), (std::vector<std::string>{"open https://apps.example/a with firefox",
                                                  "open https://apps.example/b with broken",
                                                  "open https://in-app.example/"}));
}

TEST(Commands, OpenPathIsRefusedByTheAccessRulesInEveryPage) {
  for (const std::string& page : {local, remote_site().url("/links.html")}) {
    load("main", page);
    EXPECT_EQ(invoke("plugin:opener|open_path", "{path: '/tmp'}"),
              refused("Command plugin:opener|open_path not allowed by ACL"))
        << page;
  }
}

// A folder with a file whose name needs encoding, a subfolder, and a link to the file.
class Reveal : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("opener-reveal-" + std::to_string(getpid()));
    fs::create_directories(m_root / "sub");
    std::ofstream(m_root / "a b\xC3\xBC.txt") << "x";
    fs::create_symlink(m_root / "a b\xC3\xBC.txt", m_root / "link");
    load("main", local);
    forget_requests();
  }
  void TearDown() override { fs::remove_all(m_root); }
  std::string at(const std::string& name) const { return (m_root / name).string(); }
  std::string paths(const std::vector<std::string>& list) const {
    json::array out;
    for (const auto& path : list) out.emplace_back(path);
    return "{paths: " + json::serialize(out) + "}";
  }

  fs::path m_root;
};

TEST_F(Reveal, ShowsCanonicalFilesByTheirAddresses) {
  const std::string uri = "file://" + m_root.string();
  EXPECT_EQ(invoke("plugin:opener|reveal_item_in_dir",
                   paths({at("a bü.txt"), at("sub/../sub"), at("link")})),
            ok());
  EXPECT_EQ(invoke("plugin:opener|reveal_item_in_dir", paths({})), ok());
  EXPECT_EQ(requests(),
            (std::vector<std::string>{
                "reveal " + uri + "/a%20b%C3%BC.txt " + uri + "/sub " + uri + "/a%20b%C3%BC.txt",
                "reveal",
            }));
}

TEST_F(Reveal, WithOneMissingPathFailsWithTheSystemsTextAndShowsNothing) {
  EXPECT_EQ(
      invoke("plugin:opener|reveal_item_in_dir", paths({at("a bü.txt"), at("missing"), at("sub")})),
      refused(std::generic_category().message(ENOENT)));
  EXPECT_EQ(invoke("plugin:opener|reveal_item_in_dir", "{paths: '/tmp'}"),
            refused("invalid args `paths` for command `reveal_item_in_dir`: invalid type: string "
                    "\"/tmp\", expected a sequence"));
  EXPECT_EQ(requests(), std::vector<std::string>{});
}

// The file manager's side of the session bus: a stand-in that records what it is asked to show.
class FakeFileManager {
 public:
  FakeFileManager() {
    on_ui([this] {
      m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      m_info = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
          "<arg type='as' name='uris' direction='in'/>"
          "<arg type='s' name='startup_id' direction='in'/></method></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const char*, const char*, const char*, const char*,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            gchar* text = g_variant_print(parameters, FALSE);
            static_cast<FakeFileManager*>(self)->calls.update(
                [&](auto& calls) { calls.emplace_back(text); });
            g_free(text);
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          nullptr,
          nullptr,
          {}};
      m_object =
          g_dbus_connection_register_object(m_bus, "/org/freedesktop/FileManager1",
                                            m_info->interfaces[0], &vtable, this, nullptr, nullptr);
      m_name = g_bus_own_name_on_connection(
          m_bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const char*, gpointer self) {
            static_cast<FakeFileManager*>(self)->owned.update([](bool& owned) { owned = true; });
          },
          nullptr, this, nullptr);
    });
  }
  ~FakeFileManager() {
    on_ui([this] {
      g_bus_unown_name(m_name);
      g_dbus_connection_unregister_object(m_bus, m_object);
      g_dbus_node_info_unref(m_info);
      g_object_unref(m_bus);
    });
  }
  e2e::Observed<bool> owned;
  e2e::Observed<std::vector<std::string>> calls;

 private:
  GDBusConnection* m_bus = nullptr;
  GDBusNodeInfo* m_info = nullptr;
  guint m_object = 0;
  guint m_name = 0;
};

TEST(SystemReveal, AsksTheFileManagerOnTheSessionBus) {
  const auto without = opener::system_opener()->reveal({"file:///tmp"});
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().message,
            "The name org.freedesktop.FileManager1 was not provided by any .service files");

  FakeFileManager file_manager;
  ASSERT_TRUE(file_manager.owned.wait_until([](bool owned) { return owned; }));
  const auto shown = opener::system_opener()->reveal({"file:///tmp/a%20b", "file:///tmp"});
  EXPECT_TRUE(shown) << shown.error().message;
  const auto empty = opener::system_opener()->reveal({});
  EXPECT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(file_manager.calls.get(),
            (std::vector<std::string>{"(['file:///tmp/a%20b', 'file:///tmp'], '')", "([], '')"}));
}

}  // namespace
}  // namespace opener_e2e

int main(int argc, char** argv) {
  // Quenmoor's access rules, and two address entries of the opener's own that name applications.
  casement::AppManifest manifest = quenmoor::generated_manifest(opener_e2e::packed_assets());
  auto& allow = manifest.access.module_scopes.at("opener").allow;
  allow.push_back(boost::json::parse(R"({"url": "https://apps.example/*", "app": true})"));
  allow.push_back(
      boost::json::parse(R"({"url": "https://in-app.example/*", "app": "inAppBrowser"})"));
  e2e::run_tests_in_app(argc, argv, std::move(manifest), [](casement::Builder& builder) {
    builder.plugin(opener::make_plugin({.open_links = true, .external = opener_e2e::g_recorder}));
  });
}
