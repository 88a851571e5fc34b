#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <casement/app.hpp>
#include <context.hpp>
#include <filesystem>
#include <fstream>

#include "driver.hpp"
#include "harness.hpp"
#include "http_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::HttpRequest;
using e2e::HttpResponse;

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
    view = e2e::main_webview();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(e2e::load(view, server.url("/page")));
  }
  std::string js(const std::string& body) { return e2e::run_js(view, body).value_or("<failed>"); }

  e2e::HttpServer server{serve};
  WebKitWebView* view = nullptr;
};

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
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), server.url("/page"));
}

TEST_F(WebView, TargetBlankAndWindowCloseOpenAndCloseNothing) {
  GtkWindow* window = e2e::find_window("Quenmoor");
  js("document.getElementById('blank').click(); window.close(); return 0;");
  e2e::spin_for(500ms);
  EXPECT_EQ(e2e::find_window("Quenmoor"), window);
  GList* windows = gtk_window_list_toplevels();
  int visible = 0;
  for (GList* l = windows; l; l = l->next) visible += gtk_widget_get_visible(GTK_WIDGET(l->data));
  g_list_free(windows);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), server.url("/page"));
}

TEST_F(WebView, AnAuthenticationRequestGetsNoCredentials) {
  const int before = server.requests();
  ASSERT_TRUE(e2e::load(view, server.url("/private")));
  e2e::spin_for(500ms);
  EXPECT_EQ(server.requests(), before + 1);
  EXPECT_EQ(js("return document.body.innerText.trim();"), "\"no entry\"");
}

// A plug-in's navigation hook refuses: the navigation does not happen, the page stays.
TEST_F(WebView, APluginCanRefuseANavigation) {
  const int before = server.requests();
  js("location.href = '/refused'; return 0;");
  e2e::spin_for(1s);
  EXPECT_EQ(server.requests(), before);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), server.url("/page"));
  EXPECT_EQ(js("return document.getElementById('download') !== null;"), "true");
}

TEST_F(WebView, TheTitleStaysWhateverThePageSets) {
  js("document.title = 'Something else'; return 0;");
  e2e::spin_until([&] { return std::string(webkit_web_view_get_title(view)) == "Something else"; });
  e2e::spin_for(200ms);
  EXPECT_STREQ(gtk_window_get_title(e2e::find_window("Quenmoor")), "Quenmoor");
}

TEST_F(WebView, DownloadsAndUnshowableResponsesSaveNothingAndKeepThePage) {
  // The shell cancels a download as soon as it starts, which may be before its request is even
  // sent, so the download is seen starting rather than at the server.
  int downloads = 0;
  const gulong seen =
      g_signal_connect_swapped(webkit_web_view_get_context(view), "download-started",
                               G_CALLBACK(+[](int* count) { ++*count; }), &downloads);
  js("document.getElementById('download').click(); return 0;");
  const bool started = e2e::spin_until([&] { return downloads > 0; });
  g_signal_handler_disconnect(webkit_web_view_get_context(view), seen);
  ASSERT_TRUE(started);
  const int before = server.requests();
  webkit_web_view_load_uri(view, server.url("/binary").c_str());
  ASSERT_TRUE(e2e::spin_until([&] { return server.requests() > before; }));
  // The refused response ends the load; the address falls back to the page that stayed.
  EXPECT_TRUE(e2e::spin_until([&] {
    return !webkit_web_view_is_loading(view) &&
           std::string(webkit_web_view_get_uri(view)) == server.url("/page");
  })) << webkit_web_view_get_uri(view);
  e2e::spin_for(500ms);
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
  ASSERT_TRUE(e2e::load(view, server.url("/drop")));
  e2e::spin_for(1s);
  EXPECT_EQ(server.requests(), before + 1);
  EXPECT_EQ(js("return document.body.innerText.trim();"), "\"download blank\"");
}

TEST_F(WebView, AnEndedWebProcessIsAnsweredWithAReload) {
  js("window.marker = 1; return 0;");
  const int before = server.requests();
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(e2e::spin_until([&] { return server.requests() > before; }));
  ASSERT_TRUE(e2e::spin_until([&] { return !webkit_web_view_is_loading(view); }));
  EXPECT_EQ(js("return [window.marker === undefined, location.pathname];"), "[true,\"/page\"]");
}

TEST_F(WebView, ZoomKeysReachThePageAsOrdinaryKeys) {
  js("window.keys = []; addEventListener('keydown', e => {"
     "  if (!['Control', 'Shift'].includes(e.key)) keys.push(e.key + (e.ctrlKey ? '+ctrl' : ''));"
     "}); return 0;");
  GtkWidget* window = GTK_WIDGET(e2e::find_window("Quenmoor"));
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  ASSERT_TRUE(e2e::spin_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  e2e::XSession x;
  x.press_keys({"Control_L", "Shift_L", "equal"});  // Ctrl+plus on a US layout
  x.press_keys({"Control_L", "minus"});
  x.press_keys({"Control_L", "0"});
  ASSERT_TRUE(e2e::spin_until([&] { return js("return keys.length;") == "3"; }, 5s))
      << js("return keys;");
  EXPECT_EQ(js("return keys;"), "[\"++ctrl\",\"-+ctrl\",\"0+ctrl\"]");
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.0);
}

// As in a browser, the page sees a shortcut first; only one it leaves alone reaches the menu.
TEST_F(WebView, ThePageSeesShortcutsBeforeTheMenu) {
  struct State {
    int close_requests = 0;
    bool hold = true;
  };
  // The listener stays registered after the test; the suite's own close at the end passes.
  auto state = std::make_shared<State>();
  ASSERT_TRUE(e2e::app().listen("main", [state](casement::WindowEvent& event) {
    if (event.kind != casement::WindowEvent::Kind::close_requested) return;
    ++state->close_requests;
    if (state->hold) event.prevent_close();
  }));
  js("window.block = true; window.seen = 0; addEventListener('keydown', e => {"
     "  if (e.key !== 'w' || !e.ctrlKey) return;"
     "  ++seen; if (block) e.preventDefault();"
     "}); return 0;");
  GtkWindow* window = e2e::find_window("Quenmoor");
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  ASSERT_TRUE(e2e::spin_until([&] { return gtk_window_is_active(window); }));
  e2e::XSession x;

  x.press_keys({"Control_L", "w"});
  ASSERT_TRUE(e2e::spin_until([&] { return js("return seen;") == "1"; }, 5s));
  e2e::spin_for(300ms);
  EXPECT_EQ(state->close_requests, 0);

  js("window.block = false; return 0;");
  x.press_keys({"Control_L", "w"});
  EXPECT_TRUE(e2e::spin_until([&] { return state->close_requests == 1; }, 5s));
  EXPECT_EQ(js("return seen;"), "2");
  state->hold = false;
}

TEST_F(WebView, AWindowListenerCanHoldACloseBack) {
  struct State {
    int requests = 0;
    bool hold = true;
  };
  // The listener stays registered after the test; the suite's own close at the end passes.
  auto state = std::make_shared<State>();
  ASSERT_TRUE(e2e::app().listen("main", [state](casement::WindowEvent& event) {
    if (event.kind != casement::WindowEvent::Kind::close_requested) return;
    ++state->requests;
    if (state->hold) event.prevent_close();
  }));
  GtkWindow* window = e2e::find_window("Quenmoor");
  gtk_window_close(window);
  ASSERT_TRUE(e2e::spin_until([&] { return state->requests == 1; }));
  e2e::spin_for(300ms);
  EXPECT_EQ(e2e::find_window("Quenmoor"), window);
  state->hold = false;
}

// A real drag made with the pointer (XTEST) from a drag source of this program's own.
TEST_F(WebView, ADroppedFileIsTakenByTheShellAndNeverReachesThePage) {
  const std::string file = (fs::temp_directory_path() / "quenmoor dropped.txt").string();
  std::ofstream(file) << "dropped";
  js("window.seen = []; for (const t of ['dragenter', 'dragover', 'drop', 'dragleave'])"
     "  document.addEventListener(t, e => seen.push(t), true); return 0;");

  struct Seen {
    std::vector<casement::WindowEvent> events;
  };
  auto seen = std::make_shared<Seen>();
  ASSERT_TRUE(e2e::app().listen("main", [seen](casement::WindowEvent& event) {
    if (event.kind >= casement::WindowEvent::Kind::drag_enter) seen->events.push_back(event);
  }));

  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(source), "Drag source");
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
  gtk_window_move(GTK_WINDOW(source), 20, 20);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), box);
  GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  auto* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  using DataGet = void (*)(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint, guint, char*);
  DataGet data_get = [](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                        char* u) {
    char* uris[] = {u, nullptr};
    gtk_selection_data_set_uris(data, uris);
  };
  g_signal_connect(box, "drag-data-get", G_CALLBACK(data_get), uri);
  gtk_widget_show_all(source);
  e2e::XSession x;
  ASSERT_TRUE(e2e::spin_until([&] { return x.windows_titled("Drag source").size() == 1; }));

  // The web view's top-left corner in root coordinates; it sits below the menu bar.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  int vx, vy, dx, dy;
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &vx, &vy);
  gtk_widget_translate_coordinates(GTK_WIDGET(view), toplevel, 0, 0, &dx, &dy);
  vx += dx;
  vy += dy;
  int sx, sy;
  gdk_window_get_origin(gtk_widget_get_window(box), &sx, &sy);
  x.move_pointer(sx + 60, sy + 60);
  e2e::spin_for(100ms);
  x.button(1, true);
  // Step by step, letting GTK see each motion, so that it starts a drag and tracks it.
  for (int i = 1; i <= 20; ++i) {
    x.move_pointer(sx + 60 + (vx + 300 - sx - 60) * i / 20,
                   sy + 60 + (vy + 200 - sy - 60) * i / 20);
    e2e::spin_for(30ms);
  }
  for (int i = 1; i <= 5; ++i) {
    x.move_pointer(vx + 300 + i, vy + 200 + i);
    e2e::spin_for(30ms);
  }
  x.button(1, false);
  ASSERT_TRUE(e2e::spin_until(
      [&] {
        return !seen->events.empty() &&
               seen->events.back().kind == casement::WindowEvent::Kind::drag_drop;
      },
      10s));
  e2e::spin_for(300ms);
  gtk_widget_destroy(source);
  g_free(uri);

  using Kind = casement::WindowEvent::Kind;
  const auto& events = seen->events;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, Kind::drag_enter);
  EXPECT_EQ(events.front().paths, std::vector<std::string>{file});
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const auto& e) { return e.kind == Kind::drag_over; }));
  const auto& drop = events.back();
  EXPECT_EQ(drop.paths, std::vector<std::string>{file});
  EXPECT_EQ(drop.x, 305);
  EXPECT_EQ(drop.y, 205);
  EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                           [](const auto& e) { return e.kind == Kind::drag_leave; }));
  EXPECT_EQ(js("return seen;"), "[]");
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), server.url("/page"));
}

// Site data lives in the persistent store: a second run of the program finds it.
TEST(Storage, CookiesAndSiteStorageSurviveARestart) {
  if (const char* phase = std::getenv("E2E_STORAGE_PHASE")) {
    WebKitWebView* view = e2e::main_webview();
    const std::string base = std::getenv("E2E_STORAGE_BASE");
    if (std::string(phase) == "set") {
      ASSERT_TRUE(e2e::load(view, base + "/storage"));
      EXPECT_EQ(e2e::run_js(view, "localStorage.setItem('kept', 'also'); return document.cookie;"),
                "\"kept=yes\"");
    } else {
      ASSERT_TRUE(e2e::load(view, base + "/page"));
      EXPECT_EQ(e2e::run_js(view, "return [document.cookie, localStorage.getItem('kept')];"),
                "[\"kept=yes\",\"also\"]");
    }
    return;
  }
  // Two runs of this program, one after the other, with a home folder of their own; each ends
  // the way a user ends it, by closing its window.
  e2e::HttpServer server(serve);
  const fs::path home =
      fs::temp_directory_path() / ("quenmoor-storage-" + std::to_string(getpid()));
  fs::create_directories(home);
  for (const char* phase : {"set", "check"}) {
    e2e::Process run({"/proc/self/exe", "--gtest_filter=Storage.*"},
                     {{"E2E_STORAGE_PHASE", phase},
                      {"E2E_STORAGE_BASE", server.url("")},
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
  return e2e::run_tests_in_app(
      argc, argv, quenmoor::generated_manifest(quenmoor::packed_assets()),
      [](casement::Builder& builder) { builder.plugin(std::make_unique<Refuser>()); });
}
