/*
 * End-to-end tests that drive the built-in modules of a running application from inside its web
 * view. A test loads a page into the window main, runs script there through js and call, and
 * compares the JSON that comes back with what the X server, GTK or the app configuration says
 * independently. Input goes the other way too: resizes, drags, clicks and close requests are made
 * through the X server and must show up as events or state in the page. The tests share one
 * application and one window, so a test loads its own page first and undoes what it did to the
 * window's size or maximised state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/json.hpp>

#include <app_config.hpp>
#include <casement/app.hpp>
#include <context.hpp>

#include "drag_source.hpp"
#include "driver.hpp"
#include "harness.hpp"
#include "http_server.hpp"

// The built-in modules as Quenmoor's access rules grant them: a local page of the window main
// calls them and listens for the window's events; a remote page in the same window is refused.
namespace modules_e2e {

// The test's front end (modules/frontend), served at the application's own origin.
const casement::AssetStore& packed_assets();

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using e2e::on_ui;
using e2e::run;
using Kind = casement::WindowEvent::Kind;
using namespace std::chrono_literals;

const std::string local = "casement://localhost/index.html";

// The same page as a remote site serves it.
const test_support::HttpServer& remote_site() {
  // Built on the first call and then shared by later ones, so the page file is read once and the
  // server keeps its address for the rest of the process.
  static const test_support::HttpServer server([] {
    std::ifstream in(MODULES_FRONTEND_DIR "/index.html");
    std::stringstream html;
    html << in.rdbuf();
    return test_support::serve_pages({{"/index.html", html.str()}});
  }());
  return server;
}

// Runs body as script in the page of main and parses the text that comes back. Text that isn't
// JSON is recorded as a failure and answered with null: ADD_FAILURE, unlike the ASSERT macros, may
// be used in a function that returns a value, and the test goes on from there.
json::value js(const std::string& body) {
  const std::string text = run("main", body);
  try {
    return json::parse(text);
  } catch (const std::exception&) {
    ADD_FAILURE() << body << " gave " << text;
    return nullptr;
  }
}

// call(command, args) in the page of main: {"ok": value} or {"err": value}.
json::value call(const std::string& command, const json::value& args = json::object()) {
  // Both arguments are serialized so that they land in the script as literals with their quotes
  // escaped. call("plugin:app|name") runs: return await call("plugin:app|name", {}).
  return js("return await call(" + json::serialize(json::string(command)) + ", " +
            json::serialize(args) + ")");
}

// Boost.JSON reads a braced list of pairs that start with a string as an object, so this gives
// {"ok": value}. A one-element array has to be spelled json::array{...} where it is passed in, as
// the rows below do.
json::value ok(json::value value) { return {{"ok", std::move(value)}}; }
json::value err(std::string_view text) { return {{"err", text}}; }

// The window main as the X server and GTK see it, in physical pixels.
struct Seen {
  // The client area in screen coordinates. The view_ fields are relative to the window instead, so
  // a point of the page is found on the screen by adding client, view and page offsets.
  e2e::Rect client;
  int scale = 1;
  int view_x = 0, view_y = 0, view_width = 0, view_height = 0;
  bool maximized = false;
};

// Waits for the window to exist on the X server before asking GTK about it. The widget calls run
// inside on_ui because GTK may only be used from its own thread.
Seen seen() {
  e2e::XSession x;
  Seen s;
  s.client = x.client_rect(x.wait_for_window(app_config::title));
  on_ui([&] {
    GtkWidget* view = GTK_WIDGET(e2e::webview("main"));
    GtkWidget* window = GTK_WIDGET(e2e::window("main"));
    s.scale = gtk_widget_get_scale_factor(window);
    std::tie(s.view_x, s.view_y) = e2e::position_in_window(view);
    // GTK answers in logical units while the X server's rectangle is already in physical pixels,
    // so only the GTK values are scaled: at scale 2 an offset of 30 becomes 60.
    s.view_x *= s.scale;
    s.view_y *= s.scale;
    s.view_width = gtk_widget_get_allocated_width(view) * s.scale;
    s.view_height = gtk_widget_get_allocated_height(view) * s.scale;
    s.maximized = gtk_window_is_maximized(GTK_WINDOW(window));
  });
  return s;
}

// The user's configuration folder as the XDG rules give it.
std::string config_home() {
  const char* set = std::getenv("XDG_CONFIG_HOME");
  // The XDG rules have a relative value ignored as if it were unset, hence the test for a leading
  // slash. The fallback needs HOME to be set.
  if (set && set[0] == '/') return set;
  return std::string(std::getenv("HOME")) + "/.config";
}

// One call and the answer a local page must get. The same rows are replayed from the remote page,
// where expected is ignored, so a new row must name a command that is granted to the local page
// and refused to the remote one.
struct Row {
  std::string command;
  json::value args;
  json::value expected;
};

// The granted commands that answer from the window and web view, and the bad arguments.
std::vector<Row> granted_rows() {
  // Measured anew for each table, so the expected sizes and positions are those of the window at
  // that moment. The window must not move or resize while the rows are being checked.
  const Seen s = seen();
  const json::value size = {{"width", s.client.width}, {"height", s.client.height}};
  // In the path rows, join drops the empty part and lets b/.. cancel out, which leaves a/c/d;
  // normalize folds the doubled slash at the end into one but keeps it. The rows with bad
  // arguments pin the whole error text, so rewording a message in the shell means changing it
  // here.
  return {
      {"plugin:window|inner_size", json::object(), ok(size)},
      {"plugin:window|inner_position", json::object(), ok({{"x", s.client.x}, {"y", s.client.y}})},
      {"plugin:window|inner_size", {{"label", "main"}}, ok(size)},
      {"plugin:window|scale_factor", json::object(), ok(s.scale)},
      {"plugin:window|title", json::object(), ok(app_config::title)},
      {"plugin:window|get_all_windows", json::object(), ok(json::array{"main"})},
      {"plugin:window|is_maximized", json::object(), ok(false)},
      {"plugin:window|is_resizable", json::object(), ok(true)},
      {"plugin:window|is_closable", json::object(), ok(true)},
      {"plugin:window|is_visible", json::object(), ok(true)},
      {"plugin:window|is_always_on_top", json::object(), ok(false)},
      {"plugin:window|monitor_from_point", {{"x", -100000}, {"y", 0}}, ok(nullptr)},
      {"plugin:window|inner_size",
       {{"label", "nope"}},
       err("there is no window labelled \"nope\"")},
      {"plugin:window|inner_size",
       {{"label", 7}},
       err("invalid args `label` for command `inner_size`: invalid type: integer `7`, expected "
           "a string")},
      {"plugin:window|monitor_from_point",
       {{"x", "left"}, {"y", 0}},
       err("invalid args `x` for command `monitor_from_point`: invalid type: string \"left\", "
           "expected a number")},
      {"plugin:window|activity_name", json::object(),
       err("`activity_name` is available on Android only")},
      {"plugin:webview|get_all_webviews", json::object(),
       ok(json::array{{{"label", "main"}, {"windowLabel", "main"}}})},
      {"plugin:webview|webview_position", json::object(), ok({{"x", s.view_x}, {"y", s.view_y}})},
      {"plugin:webview|webview_size", json::object(),
       ok({{"width", s.view_width}, {"height", s.view_height}})},
      {"plugin:webview|internal_toggle_devtools", json::object(), ok(nullptr)},
      {"plugin:event|emit", {{"event", "nobody-listens"}, {"payload", 1}}, ok(nullptr)},
      {"plugin:event|emit",
       {{"event", "bad name!"}},
       err("invalid args `event` for command `emit`: an event name must be non-empty and contain "
           "only letters, digits, `-`, `/`, `:` and `_`")},
      {"plugin:event|emit_to",
       {{"event", "x"}},
       err("invalid args `target` for command `emit_to`: missing required key target")},
      {"plugin:event|listen",
       {{"event", "x"}, {"handler", -1}},
       err("invalid args `handler` for command `listen`: invalid value: integer `-1`, expected "
           "an unsigned 32-bit integer")},
      {"plugin:app|name", json::object(), ok(app_config::name)},
      {"plugin:app|version", json::object(), ok(app_config::version)},
      {"plugin:app|identifier", json::object(), ok(app_config::identifier)},
      {"plugin:app|supports_multiple_windows", json::object(), ok(true)},
      {"plugin:path|join", {{"paths", {"a", "b/../c", "", "d"}}}, ok("a/c/d")},
      {"plugin:path|normalize", {{"path", "/x/./y/../z//"}}, ok("/x/z/")},
      {"plugin:path|basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, ok("b")},
      {"plugin:path|resolve_directory",
       {{"directory", 19}, {"path", "settings.json"}},
       ok(json::string(config_home() + "/" + app_config::identifier + "/settings.json"))},
      {"plugin:path|resolve_directory",
       {{"directory", 19}, {"path", "../escape"}},
       err("invalid args `path` for command `resolve_directory`: `../escape` leads out of the "
           "directory; it must stay inside")},
      {"plugin:path|is_absolute",
       {{"path", 1}},
       err("invalid args `path` for command `is_absolute`: invalid type: integer `1`, expected "
           "a string")},
      {"plugin:resources|close", {{"rid", 999}}, err("there is no resource with id 999")},
      {"plugin:menu|popup", json::object(),
       err("menus made by a page cannot be shown: this application keeps its standard menu bar, "
           "built by the shell")},
      {"plugin:tray|new", json::object(), err("plugin tray not found")},
  };
}

std::string acl(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

TEST(Commands, ALocalPageOfMainGetsWhatItsWindowIsAndARemoteOneIsRefused) {
  // call talks to whatever page main holds at the time, so this load and the one further down
  // decide which side of the access rules is being tested.
  e2e::load("main", local);
  for (const Row& row : granted_rows())
    EXPECT_EQ(call(row.command, row.args), row.expected)
        << row.command << " " << json::serialize(row.args);

  // The displays agree with each other, and the window's is among them.
  const json::value monitors = call("plugin:window|available_monitors");
  ASSERT_TRUE(monitors.at("ok").is_array()) << monitors;
  ASSERT_FALSE(monitors.at("ok").as_array().empty());
  // Copied into a value, since the object returned by call is gone at the end of the statement.
  // The size reference below is fine because it points into this copy.
  const json::value primary = call("plugin:window|primary_monitor").at("ok");
  // These two comparisons rely on the display layout: the window must be on the primary monitor,
  // and that monitor must cover the point (1, 1).
  EXPECT_EQ(call("plugin:window|current_monitor").at("ok"), primary);
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 1}, {"y", 1}}).at("ok"), primary);
  const json::value& size = primary.at("size");
  EXPECT_GT(size.at("width").as_int64(), 0) << primary;
  // Equal heights are allowed, as a desktop without panels reserves nothing and its work area is
  // the full monitor.
  EXPECT_LE(primary.at("workArea").at("size").at("height").as_int64(),
            size.at("height").as_int64());

  // The command line the process was started with is kept for the plug-ins.
  const auto arguments = on_ui([] { return e2e::app().arguments(); });
  ASSERT_FALSE(arguments.empty());
  EXPECT_TRUE(arguments.front().ends_with("/e2e_modules")) << arguments.front();

  // An image made by the page lives in the resource table until the page closes it.
  const json::value made =
      call("plugin:image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  // The eight values are two pixels of four channels, which is what makes a width of 2 and a
  // height of 1 fit.
  ASSERT_TRUE(made.at("ok").is_number()) << made;
  const json::value rid = made.at("ok");
  EXPECT_EQ(call("plugin:image|size", {{"rid", rid}}), ok({{"width", 2}, {"height", 1}}));
  EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}), ok(nullptr));
  // The id is dead once closed. Only the fact of an error is checked here, not its wording.
  EXPECT_EQ(call("plugin:image|size", {{"rid", rid}}).at("err").is_string(), true);

  // Not granted: refused whoever asks.
  for (const std::string command : {"plugin:webview|print", "plugin:window|start_dragging"})
    EXPECT_EQ(call(command), err(acl(command)));
  // The page's own window.print() ends in the same refusal, so it goes through the command and
  // can't be used to get round the access rules.
  EXPECT_EQ(js("try { await window.print(); return 'printed'; } catch (e) { return e; }"),
            json::value(acl("plugin:webview|print")));

  e2e::load("main", remote_site().url("/index.html"));
  // Rows with bad arguments must get the refusal too and not their argument error, which shows
  // that access is judged before the arguments are read.
  for (const Row& row : granted_rows())
    EXPECT_EQ(call(row.command, row.args), err(acl(row.command))) << row.command;
}

TEST(Events, PagesHearWhatTheyListenForUntilTheyStopOrLeave) {
  e2e::load("main", local);
  // The id names this listener: it comes back in each event delivered to it and is what unlisten
  // takes.
  const json::value id = js("return await listenTo('greeting')");
  ASSERT_TRUE(id.is_int64()) << id;
  EXPECT_EQ(call("plugin:event|emit", {{"event", "greeting"}, {"payload", {{"n", 1}}}}),
            ok(nullptr));
  EXPECT_EQ(call("plugin:event|emit_to", {{"event", "greeting"},
                                          {"target", {{"kind", "Window"}, {"label", "main"}}},
                                          {"payload", 2}}),
            ok(nullptr));
  // Sent to another window's listeners only: not heard here.
  EXPECT_EQ(call("plugin:event|emit_to", {{"event", "greeting"},
                                          {"target", {{"kind", "Window"}, {"label", "other"}}},
                                          {"payload", 3}}),
            ok(nullptr));
  // nextEvent counts from 0, so this waits for the second event. Comparing the whole list also
  // checks the order, and payload 3 would appear as an extra entry had it been delivered by then.
  EXPECT_EQ(js("await nextEvent('greeting', 1); return received"),
            (json::value{{{"event", "greeting"}, {"id", id}, {"payload", {{"n", 1}}}},
                         {{"event", "greeting"}, {"id", id}, {"payload", 2}}}));

  EXPECT_EQ(call("plugin:event|unlisten", {{"event", "greeting"}, {"eventId", id}}), ok(nullptr));
  EXPECT_EQ(call("plugin:event|emit", {{"event", "greeting"}, {"payload", 4}}), ok(nullptr));
  // Another page's listener for the same event hears what follows; this one is gone.
  e2e::load("main", local);
  // Loading the page again started it with an empty list and no listeners, so it has to register
  // afresh.
  ASSERT_TRUE(js("return await listenTo('greeting', {kind: 'Any'})").is_int64());
  EXPECT_EQ(call("plugin:event|emit", {{"event", "greeting"}, {"payload", 5}}), ok(nullptr));
  EXPECT_EQ(js("return (await nextEvent('greeting', 0)).payload"), json::value(5));
  // Payload 4 was emitted before this page listened, and events are not kept for late listeners,
  // so 5 stands alone.
  EXPECT_EQ(js("return received.length"), json::value(1));
}

TEST(Events, AResizeOfTheWindowReachesAListeningPage) {
  e2e::load("main", local);
  ASSERT_TRUE(js("return await listenTo('casement://resize')").is_int64());
  e2e::XSession x;
  const auto window = x.wait_for_window(app_config::title);
  const e2e::Rect before = x.client_rect(window);
  // The listener is in place before the request, and the first event is taken as the answer, so
  // the new size must arrive in one step.
  x.request_size(window, before.width + 40, before.height + 30);
  EXPECT_EQ(js("return (await nextEvent('casement://resize', 0)).payload"),
            (json::value{{"width", before.width + 40}, {"height", before.height + 30}}));
  // The window is shared, so later tests get it back at its old size.
  x.request_size(window, before.width, before.height);
}

TEST(Events, AFileDroppedOnTheWindowReachesAListeningPageWithItsPath) {
  e2e::load("main", local);
  ASSERT_TRUE(js("return await listenTo('casement://drag-drop')").is_int64());
  // The spaces are deliberate: a file address carries them as %20, and the page must be given the
  // plain path.
  const std::string file = (fs::temp_directory_path() / "quenmoor module drop.txt").string();
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before the drag starts.
  std::ofstream(file) << "dropped";

  e2e::DragSource source(file);
  ASSERT_TRUE(source.show()) << source.output();
  const int box_x = source.box().x + 60, box_y = source.box().y + 60;
  const Seen s = seen();
  // The target is the point (200, 150) of the web view, turned into screen coordinates.
  const int to_x = s.client.x + s.view_x + 200, to_y = s.client.y + s.view_y + 150;

  e2e::XSession x;
  e2e::HeldButton button{x};
  x.move_pointer(box_x, box_y);
  button.press(true);
  // A drag starts only after the pointer has moved with the button down, so the way is made in
  // steps. Multiplying before dividing keeps integer steps even: over 100 pixels step 1 gives 5
  // and step 20 gives exactly 100, whereas i / 20 would stay 0 until the last.
  for (int i = 1; i <= 20; ++i)
    x.move_pointer(box_x + (to_x - box_x) * i / 20, box_y + (to_y - box_y) * i / 20);
  // The drop lands after the shell has seen the drag over the web view.
  for (int i = 1; i <= 5; ++i) {
    std::this_thread::sleep_for(50ms);
    // Each move goes to a new point because an unmoved pointer makes no motion event. The last one
    // ends at (205, 155) in the view, the position expected below.
    x.move_pointer(to_x + i, to_y + i);
  }
  std::this_thread::sleep_for(200ms);
  button.press(false);

  EXPECT_EQ(js("return (await nextEvent('casement://drag-drop', 0)).payload"),
            (json::value{{"paths", json::array{json::string(file)}},
                         {"position", {{"x", 205}, {"y", 155}}}}));
}

// Whether each close request of main had been held back by the time it reached a listener of the
// test's own, added after the page's; the test's listener then holds it while `hold` is set, so
// that the suite goes on, and lets the suite's own close at the end pass.
struct Closes {
  std::vector<bool> held_before;
  bool hold = true;
};

TEST(Events, APageListeningForTheCloseRequestKeepsTheWindowOpenUntilItStops) {
  e2e::load("main", local);
  const json::value id = js("return await listenTo('casement://close-requested')");
  ASSERT_TRUE(id.is_int64()) << id;
  // Shared with the listener, which this test never removes and which therefore still uses the
  // state after the test has returned.
  auto closes = std::make_shared<e2e::Observed<Closes>>();
  ASSERT_TRUE(on_ui([closes] {
    return e2e::app().listen("main", [closes](casement::WindowEvent& event) {
      if (event.kind != Kind::close_requested) return;
      bool hold = false;
      closes->update([&](Closes& c) {
        // Read before this listener's own prevent_close, or it would report its own hold as the
        // page's.
        c.held_before.push_back(event.close_prevented());
        hold = c.hold;
      });
      if (hold) event.prevent_close();
    });
  }));
  e2e::XSession x;
  const auto window = x.wait_for_window(app_config::title);

  x.request_close(window);
  ASSERT_TRUE(closes->wait_until([](const Closes& c) { return c.held_before.size() == 1; }));
  EXPECT_EQ(js("return (await nextEvent('casement://close-requested', 0)).payload"),
            json::value(nullptr));

  // Once the page stops listening, nothing of the shell's holds the next request back.
  EXPECT_EQ(
      call("plugin:event|unlisten", {{"event", "casement://close-requested"}, {"eventId", id}}),
      ok(nullptr));
  x.request_close(window);
  ASSERT_TRUE(closes->wait_until([](const Closes& c) { return c.held_before.size() == 2; }));
  // The first request was already held by the page's listener when it got here, and the second was
  // not, the page having stopped listening in between.
  EXPECT_EQ(closes->get().held_before, (std::vector<bool>{true, false}));
  EXPECT_EQ(js("return received.length"), json::value(1));
  closes->update([](Closes& c) { c.hold = false; });
}

// A double click on the page's drag region, made with the pointer through the X server.
void double_click_drag_region() {
  // The centre is rounded because as_int64 accepts only an integer: a bar 801 wide at x 0 has its
  // middle at 400.5, which is sent as 401.
  const json::value at =
      js("const r = document.getElementById('bar').getBoundingClientRect();"
         "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]");
  const Seen s = seen();
  e2e::XSession x;
  x.move_pointer(s.client.x + s.view_x + static_cast<int>(at.at(0).as_int64()),
                 s.client.y + s.view_y + static_cast<int>(at.at(1).as_int64()));
  // No pause between the two clicks and no pointer movement, so that they fall within the
  // double-click time and distance.
  for (int i = 0; i < 2; ++i) {
    x.button(1, true);
    x.button(1, false);
  }
}

// The window manager changes the state some time after the click, so this waits on the window's
// notification instead of reading the state once. The cast turns GTK's integer gboolean into a
// real bool before comparing.
bool maximized_becomes(bool wanted) {
  GtkWindow* window = on_ui([] { return e2e::window("main"); });
  return e2e::wait_on_signal(window, maximized_notify, [&] {
    return static_cast<bool>(gtk_window_is_maximized(window)) == wanted;
  });
}

TEST(DragRegion, ADoubleClickMaximisesTheWindowAndASecondRestoresIt) {
  e2e::load("main", local);
  ASSERT_FALSE(seen().maximized);
  double_click_drag_region();
  ASSERT_TRUE(maximized_becomes(true));
  EXPECT_EQ(call("plugin:window|is_maximized"), ok(true));
  // Clicks within the double-click time of the last would count on as a triple click.
  int double_click_ms = 0;
  g_object_get(on_ui([] { return gtk_settings_get_default(); }), "gtk-double-click-time",
               &double_click_ms, nullptr);
  // The margin puts the next click clearly past the limit: with a setting of 400 ms the wait is
  // 500 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(double_click_ms + 100));
  double_click_drag_region();
  // Besides being the point of the test, this leaves the shared window unmaximised for the others.
  ASSERT_TRUE(maximized_becomes(false));
  EXPECT_EQ(call("plugin:window|is_maximized"), ok(false));
}

}  // namespace
}  // namespace modules_e2e

int main(int argc, char** argv) {
  // The tests need a live application, so the harness runs them within one. Its manifest is the
  // one generated for Quenmoor, with only this test's pages passed in as assets, so the access
  // rules being checked are the application's own.
  e2e::run_tests_in_app(argc, argv, quenmoor::generated_manifest(modules_e2e::packed_assets()));
}
