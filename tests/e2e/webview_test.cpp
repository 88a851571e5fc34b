#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <app_config.hpp>
#include <casement/app.hpp>
#include <context.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

#include "drag_source.hpp"
#include "driver.hpp"
#include "harness.hpp"
#include "http_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;
using Kind = casement::WindowEvent::Kind;

const char* page = R"(<!doctype html><html><head><title>Page</title></head><body>
<a id="download" href="/file.bin" download>download</a>
<a id="blank" href="/other" target="_blank">blank</a>
</body></html>)";

HttpResponse serve(const HttpRequest& request) {
  if (request.path == "/file.bin")
    return {200, "application/octet-stream", {}, std::string(4096, 'x')};
  if (request.path == "/binary") return {200, "application/x-quenmoor-unknown", {}, "abc"};
  if (request.path == "/drop") return {0, "", {}, ""};
  if (request.path == "/private") {
    // Any credentials at all would show up here.
    if (request.headers.contains("authorization")) return {200, "text/plain", {}, "signed in"};
    return {401, "text/plain", {{"WWW-Authenticate", "Basic realm=\"test\""}}, "no entry"};
  }
  if (request.path == "/storage")
    return {200, "text/html", {{"Set-Cookie", "kept=yes; Max-Age=3600; Path=/"}}, "<p>set</p>"};
  return {200, "text/html", {{"Cache-Control", "no-store"}}, page};
}

class WebView : public testing::Test {
 protected:
  void SetUp() override {
    view = e2e::on_ui([] { return e2e::webview("main"); });
    e2e::load("main", server.url("/page"));
  }
  std::string js(const std::string& body) { return e2e::run("main", body); }
  std::string uri() {
    return e2e::on_ui([this] { return std::string(webkit_web_view_get_uri(view)); });
  }
  // Brings the window to the front with the web view focused; returns whether it became active.
  bool focus() {
    GtkWindow* window = e2e::on_ui([this] {
      GtkWindow* window = e2e::window("main");
      gtk_window_present(window);
      gtk_widget_grab_focus(GTK_WIDGET(view));
      return window;
    });
    return e2e::wait_on_signal(window, "notify::is-active",
                               [window] { return gtk_window_is_active(window) != FALSE; });
  }

  HttpServer server{serve};
  WebKitWebView* view = nullptr;  // UI thread only
};

// Close requests of the window main as a listener sees them, held back while `hold` is set.
struct CloseRequests {
  int count = 0;
  bool hold = true;
};

// The listener stays registered after the test; the suite's own close at the end passes once
// the test has cleared `hold`.
std::shared_ptr<e2e::Observed<CloseRequests>> listen_for_close_requests() {
  auto state = std::make_shared<e2e::Observed<CloseRequests>>();
  const bool listening = e2e::on_ui([state] {
    return e2e::app().listen("main", [state](casement::WindowEvent& event) {
      if (event.kind != Kind::close_requested) return;
      bool hold = false;
      state->update([&](CloseRequests& s) {
        ++s.count;
        hold = s.hold;
      });
      if (hold) event.prevent_close();
    });
  });
  if (!listening) throw std::runtime_error("no window main to listen to");
  return state;
}

TEST_F(WebView, PageRequestsGetTheirQuietAnswers) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"return window.open('/other') === null;", "true"},
      {"alert('hello'); return 'returned';", "\"returned\""},
      {"return confirm('sure?');", "false"},
      {"return prompt('name?', 'default');", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(js(c.script), c.expected) << c.script;
  EXPECT_EQ(uri(), server.url("/page"));
}

TEST_F(WebView, TargetBlankAndWindowCloseOpenAndCloseNothing) {
  GtkWindow* window = e2e::on_ui([] { return e2e::window("main"); });
  js("document.getElementById('blank').click(); window.close(); return 0;");
  // A window would open or close within this time, if at all.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(e2e::on_ui([] { return e2e::window("main"); }), window);
  EXPECT_EQ(e2e::on_ui([] { return e2e::visible_windows(); }),
            std::vector<std::string>{app_config::title});
  EXPECT_EQ(uri(), server.url("/page"));
}

TEST_F(WebView, AnAuthenticationRequestGetsNoCredentials) {
  const int before = server.requests();
  e2e::load("main", server.url("/private"));
  // A second request with credentials would follow at once.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(server.requests(), before + 1);
  EXPECT_EQ(js("return document.body.innerText.trim();"), "\"no entry\"");
}

// A plug-in's navigation hook refuses: the navigation does not happen, the page stays.
TEST_F(WebView, APluginCanRefuseANavigation) {
  const int before = server.requests();
  js("location.href = '/refused'; return 0;");
  // The request would be on its way within this time, if at all.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.requests(), before);
  EXPECT_EQ(uri(), server.url("/page"));
  EXPECT_EQ(js("return document.getElementById('download') !== null;"), "true");
}

TEST_F(WebView, TheTitleStaysWhateverThePageSets) {
  js("document.title = 'Something else'; return 0;");
  ASSERT_TRUE(e2e::wait_on_signal(view, "notify::title", [this] {
    const char* title = webkit_web_view_get_title(view);
    return title && std::string(title) == "Something else";
  }));
  // The window would follow the page's title within this time, if at all.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(e2e::on_ui([] { return std::string(gtk_window_get_title(e2e::window("main"))); }),
            app_config::title);
}

TEST_F(WebView, DownloadsAndUnshowableResponsesSaveNothingAndKeepThePage) {
  // The shell cancels a download as soon as it starts, which may be before its request is even
  // sent, so the download is seen starting rather than at the server.
  {
    // WebKitGTK 6.0 starts downloads on the network session, 4.1 on the web context.
    e2e::SignalCount downloads(e2e::on_ui([this] {
#if GTK_MAJOR_VERSION >= 4
                                 return G_OBJECT(webkit_web_view_get_network_session(view));
#else
                                 return G_OBJECT(webkit_web_view_get_context(view));
#endif
                               }),
                               "download-started");
    js("document.getElementById('download').click(); return 0;");
    ASSERT_TRUE(downloads.wait(1));
  }
  // The refused response ends the load; the address falls back to the page that stayed.
  const int before = server.requests();
  EXPECT_EQ(e2e::attempt_load("main", server.url("/binary")), e2e::LoadEnd::failed);
  // The cancelled download's own request may come in late, so this counts at least one.
  EXPECT_GT(server.requests(), before);
  EXPECT_EQ(uri(), server.url("/page"));
  // A late download or a page load would show within this time.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(js("return document.getElementById('download') !== null;"), "true");
  for (const auto& entry : fs::recursive_directory_iterator(std::getenv("HOME"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.find("file") == std::string::npos || !entry.is_regular_file() ||
                entry.file_size() != 4096)
        << entry.path();
    EXPECT_EQ(name.find("binary"), std::string::npos) << entry.path();
  }
}

TEST_F(WebView, AFailedLoadShowsNoErrorPageAndIsNotRetried) {
  // The server closes the connection without an answer: the load fails.
  const int before = server.requests();
  EXPECT_EQ(e2e::attempt_load("main", server.url("/drop")), e2e::LoadEnd::failed);
  // A retry would follow at once.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.requests(), before + 1);
  EXPECT_EQ(js("return document.body.innerText.trim();"), "\"download blank\"");
}

TEST_F(WebView, AnEndedWebProcessIsAnsweredWithAReload) {
  js("window.marker = 1; return 0;");
  const int before = server.requests();
  const int loads = e2e::loads_started("main");
  e2e::on_ui([this] { webkit_web_view_terminate_web_process(view); });
  ASSERT_TRUE(server.wait_for_requests(before + 1));
  EXPECT_EQ(e2e::wait_for_load("main", loads), e2e::LoadEnd::finished);
  EXPECT_EQ(js("return [window.marker === undefined, location.pathname];"), "[true,\"/page\"]");
}

TEST_F(WebView, ZoomKeysReachThePageAsOrdinaryKeys) {
  js("window.keys = []; window.allKeys = new Promise((done) => addEventListener('keydown', e => {"
     "  if (['Control', 'Shift'].includes(e.key)) return;"
     "  keys.push(e.key + (e.ctrlKey ? '+ctrl' : ''));"
     "  if (keys.length === 3) done();"
     "})); return 0;");
  ASSERT_TRUE(focus());
  e2e::XSession x;
  x.press_keys({"Control_L", "Shift_L", "equal"});  // Ctrl+plus on a US layout
  x.press_keys({"Control_L", "minus"});
  x.press_keys({"Control_L", "0"});
  EXPECT_EQ(e2e::run("main", "await allKeys; return keys;", 5s),
            "[\"++ctrl\",\"-+ctrl\",\"0+ctrl\"]")
      << js("return keys;");
  EXPECT_DOUBLE_EQ(e2e::on_ui([this] { return webkit_web_view_get_zoom_level(view); }), 1.0);
}

// As in a browser, the page sees a shortcut first; only one it leaves alone reaches the menu.
TEST_F(WebView, ThePageSeesShortcutsBeforeTheMenu) {
  auto closes = listen_for_close_requests();
  js("window.block = true; window.seen = 0; addEventListener('keydown', e => {"
     "  if (e.key !== 'w' || !e.ctrlKey) return;"
     "  ++seen; if (block) e.preventDefault();"
     "});"
     "window.seenOnce = new Promise((done) => {"
     "  const check = () => (seen ? done() : addEventListener('keydown', check, {once: true}));"
     "  check();"
     "}); return 0;");
  ASSERT_TRUE(focus());
  e2e::XSession x;

  x.press_keys({"Control_L", "w"});
  ASSERT_EQ(e2e::run("main", "await seenOnce; return seen;", 5s), "1");
  // The menu would take the key right after the page, if at all.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(closes->get().count, 0);

  js("window.block = false; return 0;");
  x.press_keys({"Control_L", "w"});
  EXPECT_TRUE(closes->wait_until([](const CloseRequests& s) { return s.count == 1; }, 5s));
  EXPECT_EQ(js("return seen;"), "2");
  closes->update([](CloseRequests& s) { s.hold = false; });
}

TEST_F(WebView, AWindowListenerCanHoldACloseBack) {
  auto closes = listen_for_close_requests();
  GtkWindow* window = e2e::on_ui([] {
    GtkWindow* window = e2e::window("main");
    gtk_window_close(window);
    return window;
  });
  ASSERT_TRUE(closes->wait_until([](const CloseRequests& s) { return s.count == 1; }));
  // The window would go right after its listeners have been asked, if at all.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(e2e::on_ui([] {
              GtkWindow* window = e2e::window("main");
              return gtk_widget_get_visible(GTK_WIDGET(window)) ? window : nullptr;
            }),
            window);
  closes->update([](CloseRequests& s) { s.hold = false; });
}

// Drags from the source's box into the web view with the pointer (XTEST), as from another
// program, and drops at (305, 205) in the view once `seen(i)` has held at each of the last five
// steps, at (300 + i, 200 + i); `steps` gets where the pointer was at each step, in view
// coordinates. With `left`, the pointer goes back out to the source until `left` holds and the
// drag ends there instead. Returns whether the drop or leave was made.
bool drag_into(GtkWidget* view, e2e::DragSource& source,
               std::vector<std::pair<std::int64_t, std::int64_t>>& steps,
               const std::function<bool(int)>& seen, const std::function<bool()>& left = nullptr) {
  // The web view's top-left corner in root coordinates; it sits below the menu bar.
  const auto [view_x, view_y] = e2e::on_ui([&] { return e2e::screen_origin(view); });
  const int from_x = source.box().x + 60, from_y = source.box().y + 60;
  const int to_x = view_x + 300, to_y = view_y + 200;
  for (int i = 1; i <= 20; ++i)
    steps.emplace_back(from_x + (to_x - from_x) * i / 20 - view_x,
                       from_y + (to_y - from_y) * i / 20 - view_y);

  e2e::XSession x;
  e2e::HeldButton button{x};
  x.move_pointer(from_x, from_y);
  button.press(true);
  // The server delivers the steps in order; the source starts the drag once they pass its
  // threshold, and the shell asks for the files as the drag reaches the web view.
  for (const auto& [step_x, step_y] : steps)
    x.move_pointer(static_cast<int>(step_x + view_x), static_cast<int>(step_y + view_y));
  if (!source.wait_for_drag_begin()) return false;
  // Each step is seen before the next, so the drop lands where the last one did. An XDND source
  // keeps one position in flight: a motion made before the window under the pointer has
  // answered the last goes out only with the next motion, so a step not seen is made again,
  // from one pixel away. The drag has entered by the first step at the latest: GTK 4.8 takes a
  // source's first position for nothing and sees the drag at the second.
  const auto step = [&](int i) {
    const int view_to_x = 300 + i, view_to_y = 200 + i;
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (attempt > 0) {
        x.move_pointer(view_x + view_to_x - 1, view_y + view_to_y);
        steps.emplace_back(view_to_x - 1, view_to_y);
      }
      x.move_pointer(view_x + view_to_x, view_y + view_to_y);
      steps.emplace_back(view_to_x, view_to_y);
      if (seen(i)) return true;
    }
    return false;
  };
  for (int i = 1; i <= 5; ++i)
    if (!step(i)) return false;
  if (left) {
    bool out = false;
    for (int attempt = 0; attempt < 20 && !out; ++attempt) {
      x.move_pointer(from_x + attempt % 2, from_y);
      out = left();
    }
    if (!out) return false;
  }
  button.press(false);
  return true;
}

// Real drags made with the pointer (XTEST) from another X client, as from a file manager or an
// editor: the shell takes every drag, with or without files.
TEST_F(WebView, EveryDragIsTakenByTheShellAndNeverReachesThePage) {
  const std::string file = (fs::temp_directory_path() / "quenmoor dropped.txt").string();
  std::ofstream(file) << "dropped";
  using Events = std::vector<casement::WindowEvent>;
  auto seen = std::make_shared<e2e::Observed<Events>>();
  ASSERT_TRUE(e2e::on_ui([seen] {
    return e2e::app().listen("main", [seen](casement::WindowEvent& event) {
      if (event.kind >= Kind::drag_enter)
        seen->update([&](Events& events) { events.push_back(event); });
    });
  }));
  // What the listener has seen, for failure messages.
  const auto describe = [&] {
    std::string text;
    for (const auto& e : seen->get())
      text += std::to_string(static_cast<int>(e.kind)) + "@" + std::to_string(e.x) + "," +
              std::to_string(e.y) + " ";
    return text;
  };
  const auto has = [](Kind kind) {
    return [=](const Events& events) {
      return std::any_of(events.begin(), events.end(),
                         [&](const auto& e) { return e.kind == kind; });
    };
  };
  const auto last_is = [](Kind kind, std::int64_t x = -1, std::int64_t y = -1) {
    return [=](const Events& events) {
      return !events.empty() && events.back().kind == kind &&
             (x < 0 || (events.back().x == x && events.back().y == y));
    };
  };

  using Offer = e2e::DragSource::Offer;
  const struct Case {
    const char* name;
    Offer offer;
    std::string what;
    std::vector<std::string> paths;
    bool dropped;  // or taken back out of the window
  } cases[] = {
      {"a file", Offer::file, file, {file}, true},
      {"text without files", Offer::text, "dragged text", {}, true},
      {"a file taken back out", Offer::file, file, {file}, false},
      {"text taken back out", Offer::text, "dragged text", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen->update([](Events& events) { events.clear(); });
    js("window.seen = []; for (const t of ['dragenter', 'dragover', 'drop', 'dragleave'])"
       "  document.addEventListener(t, e => seen.push(t), true); return 0;");

    e2e::DragSource source(c.what, c.offer);
    ASSERT_TRUE(source.show()) << source.output();
    std::vector<std::pair<std::int64_t, std::int64_t>> steps;
    const auto seen_at = [&](int i) {
      if (i == 1) return seen->wait_until(has(Kind::drag_enter), 1s);
      return seen->wait_until(last_is(Kind::drag_over, 300 + i, 200 + i), 1s);
    };
    const auto left = [&] { return seen->wait_until(last_is(Kind::drag_leave), 1s); };
    ASSERT_TRUE(drag_into(GTK_WIDGET(view), source, steps, seen_at,
                          c.dropped ? std::function<bool()>{} : left))
        << describe() << source.output();
    const Kind end = c.dropped ? Kind::drag_drop : Kind::drag_leave;
    ASSERT_TRUE(seen->wait_until(last_is(end), 10s)) << describe();
    // A leave, or an event for the page, would come within this time, if at all.
    std::this_thread::sleep_for(300ms);

    const Events events = seen->get();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, Kind::drag_enter);
    EXPECT_EQ(events.front().paths, c.paths);
    // The drag entered where the pointer was at one of its steps.
    EXPECT_NE(std::find(steps.begin(), steps.end(), std::pair{events.front().x, events.front().y}),
              steps.end())
        << describe();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const auto& e) { return e.kind == Kind::drag_over; }));
    // One drag: nothing after its drop or leave, and no other end before.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const auto& e) {
                              return e.kind == Kind::drag_drop || e.kind == Kind::drag_leave;
                            }),
              1)
        << describe();
    EXPECT_EQ(events.back().kind, end) << describe();
    if (c.dropped) {
      EXPECT_EQ(events.back().paths, c.paths);
      EXPECT_EQ(events.back().x, 305);
      EXPECT_EQ(events.back().y, 205);
    }
    EXPECT_EQ(js("return seen;"), "[]");
    EXPECT_EQ(uri(), server.url("/page"));
  }
}

// A window whose drags are left to the page: run as a second program whose windows are made so.
TEST_F(WebView, WithoutDragDropADragReachesThePage) {
  if (!std::getenv("E2E_DRAGS_TO_PAGE")) {
    const fs::path home =
        fs::temp_directory_path() / ("quenmoor-drags-" + std::to_string(getpid()));
    fs::create_directories(home);
    e2e::Process run(
        {"/proc/self/exe", "--gtest_filter=WebView.WithoutDragDropADragReachesThePage"},
        {{"E2E_DRAGS_TO_PAGE", "1"},
         {"HOME", home.string()},
         {"XDG_DATA_HOME", (home / "data").string()},
         {"XDG_CACHE_HOME", (home / "cache").string()}});
    EXPECT_EQ(run.wait(60s), 0) << run.stderr_text();
    fs::remove_all(home);
    return;
  }
  auto shell_events = std::make_shared<e2e::Observed<int>>();
  ASSERT_TRUE(e2e::on_ui([shell_events] {
    return e2e::app().listen("main", [shell_events](casement::WindowEvent& event) {
      if (event.kind >= Kind::drag_enter) shell_events->update([](int& n) { ++n; });
    });
  }));
  // Taken drag events let the drop happen on the page's body.
  js("window.seen = []; for (const t of ['dragenter', 'dragover', 'drop', 'dragleave'])"
     "  document.addEventListener(t, e => { seen.push(t); e.preventDefault(); }, true);"
     "return 0;");
  const auto page_saw = [&](const std::string& type) {
    return e2e::wait_until([&] { return js("return seen.includes('" + type + "');") == "true"; },
                           1s);
  };
  e2e::DragSource source("dragged text", e2e::DragSource::Offer::text);
  ASSERT_TRUE(source.show()) << source.output();
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  ASSERT_TRUE(drag_into(GTK_WIDGET(view), source, steps,
                        [&](int i) { return page_saw(i == 1 ? "dragenter" : "dragover"); }))
      << js("return seen;") << source.output();
  EXPECT_TRUE(page_saw("drop")) << js("return seen;");
  EXPECT_EQ(shell_events->get(), 0);
}

// Site data lives in the persistent store: a second run of the program finds it.
TEST(Storage, CookiesAndSiteStorageSurviveARestart) {
  if (const char* phase = std::getenv("E2E_STORAGE_PHASE")) {
    const std::string base = std::getenv("E2E_STORAGE_BASE");
    if (std::string(phase) == "set") {
      e2e::load("main", base + "/storage");
      EXPECT_EQ(e2e::run("main", "localStorage.setItem('kept', 'also'); return document.cookie;"),
                "\"kept=yes\"");
    } else {
      e2e::load("main", base + "/page");
      EXPECT_EQ(e2e::run("main", "return [document.cookie, localStorage.getItem('kept')];"),
                "[\"kept=yes\",\"also\"]");
    }
    return;
  }
  // Two runs of this program, one after the other, with a home folder of their own; each ends
  // the way a user ends it, by closing its window.
  HttpServer server(serve);
  const fs::path home =
      fs::temp_directory_path() / ("quenmoor-storage-" + std::to_string(getpid()));
  fs::create_directories(home);
  for (const char* phase : {"set", "check"}) {
    e2e::Process run({"/proc/self/exe", "--gtest_filter=Storage.*"},
                     {{"E2E_STORAGE_PHASE", phase},
                      {"E2E_STORAGE_BASE", server.origin()},
                      {"HOME", home.string()},
                      {"XDG_DATA_HOME", (home / "data").string()},
                      {"XDG_CACHE_HOME", (home / "cache").string()}});
    EXPECT_EQ(run.wait(60s), 0) << phase << ":\n" << run.stderr_text();
  }
  fs::remove_all(home);
}

}  // namespace

namespace {

class Refuser : public casement::Plugin {
 public:
  std::string_view name() const override { return "refuser"; }
  bool allow_navigation(std::string_view window, boost::urls::url_view address) override {
    return !(window == "main" && address.path() == "/refused");
  }
};

}  // namespace

int main(int argc, char** argv) {
  auto manifest = quenmoor::generated_manifest(quenmoor::packed_assets());
  if (std::getenv("E2E_DRAGS_TO_PAGE"))
    for (auto& window : manifest.config.windows) window.drag_drop_enabled = false;
  e2e::run_tests_in_app(argc, argv, std::move(manifest), [](casement::Builder& builder) {
    builder.plugin(std::make_unique<Refuser>());
  });
}
