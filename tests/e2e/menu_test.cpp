#include <gtest/gtest.h>

#include <signal.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

#include <sstream>

#include "app_config.hpp"
#include "harness.hpp"

namespace {

// A menu opened from the keyboard has its first item selected under GTK 4; under GTK 3 the
// first Down selects it.
#ifdef CASEMENT_BACKEND_GTK4
constexpr bool first_item_selected_on_open = true;
#else
constexpr bool first_item_selected_on_open = false;
#endif

using e2e::Process;
using e2e::Window;
using e2e::XSession;

const std::string app_name = app_config::name;

// A menu of the bar as GTK labels it, and the letter that opens it with Alt.
struct BarMenu {
  std::string label;
  std::string letter;
};

// The bar's menus: the application's (named after it), File, Edit, View, Window, each marked at
// the first letter or digit of its title that no menu before it has taken.
std::vector<BarMenu> bar_menus() {
  std::vector<BarMenu> out;
  std::string taken;
  for (const std::string& title : {app_name, std::string("File"), std::string("Edit"),
                                   std::string("View"), std::string("Window")}) {
    BarMenu menu;
    bool marked = false;
    for (char c : title) {
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Letters and digits in ASCII only: a byte of a longer UTF-8 character is no key.
      if (!marked && std::isalnum(static_cast<unsigned char>(c)) &&
          taken.find(lower) == std::string::npos) {
        menu.label += '_';
        menu.letter = std::string(1, lower);
        taken += lower;
        marked = true;
      }
      if (c == '_') menu.label += '_';  // a literal underscore, as GTK reads labels
      menu.label += c;
    }
    out.push_back(menu);
  }
  return out;
}

const std::vector<BarMenu> bar = bar_menus();
const std::string& app_menu = bar[0].label;

bool has_line(Process& app, const std::string& line) {
  return ("\n" + app.stderr_text()).find("\n" + line + "\n") != std::string::npos;
}

bool wait_for_line(Process& app, const std::string& line) {
  return e2e::wait_until([&] { return has_line(app, line) || !app.running(); }) &&
         has_line(app, line);
}

std::vector<std::string> lines_starting(Process& app, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(app.stderr_text());
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

// The page's latest title, which is its text area's value.
std::string page_text(Process& app) {
  const auto titles = lines_starting(app, "title: ");
  return titles.empty() ? "" : titles.back().substr(7);
}

bool wait_for_page_text(Process& app, const std::string& text) {
  return e2e::wait_until([&] { return page_text(app) == text; });
}

// Presses keys that open the submenu `title` (as GTK labels it, with its mnemonic), and waits
// until it is shown.
bool open_menu(XSession& x, Process& app, const std::vector<std::string>& keys,
               const std::string& title) {
  const std::string line = "menu-shown: " + title;
  const auto before = lines_starting(app, line).size();
  x.press_keys(keys);
  return e2e::wait_until([&] { return lines_starting(app, line).size() > before; });
}

// The menu application with its window focused, its page loaded and its text area taking keys.
struct Started {
  XSession x;
  Process app;
  Window window = 0;

  explicit Started(std::vector<std::string> argv = {MENU_APP_BIN}) : app(argv) {
    window = x.wait_for_window(app_config::title);
    if (!window) return;
    if (!x.focus(window) || !wait_for_line(app, "title: (empty)")) window = 0;
  }
  bool open_menu(const std::vector<std::string>& keys, const std::string& title) {
    return ::open_menu(x, app, keys, title);
  }
  // Moves the pointer onto the middle of the menu bar item `title`, where the program says it
  // lies.
  bool point_at(const std::string& title) {
    const std::string prefix = "bar-item: " + title + " ";
    const auto items = lines_starting(app, prefix);
    e2e::Rect item;
    if (items.size() != 1) return false;
    const char* numbers = items[0].c_str() + prefix.size();
    if (std::sscanf(numbers, "%d %d %d %d", &item.x, &item.y, &item.width, &item.height) != 4)
      return false;
    const e2e::Rect client = x.client_rect(window);
    x.move_pointer(client.x + item.x + item.width / 2, client.y + item.y + item.height / 2);
    return true;
  }
  // Clicks the menu bar item `title` and waits until its submenu is shown.
  bool click_menu(const std::string& title) {
    const std::string line = "menu-shown: " + title;
    const auto before = lines_starting(app, line).size();
    if (!point_at(title)) return false;
    x.button(1, true);
    x.button(1, false);
    return e2e::wait_until([&] { return lines_starting(app, line).size() > before; });
  }
  // Types one letter into the page and waits for the page to show it.
  bool type_into_page(const std::string& letter) {
    const std::string before = page_text(app);
    x.press_keys({letter});
    return wait_for_page_text(app, (before == "(empty)" ? "" : before) + letter);
  }
};

// The model table as this desktop renders it: Services, Hide Others and the empty Help menu
// left out, "&" mnemonics as "_", each menu's title with its mnemonic (bar_menus), Command as
// Ctrl, F11 for full screen. Identifiers are the model's: the process draws them from 1 in
// reading order; Window has its fixed identifier.
const std::vector<std::string> rendered_menu = {
    "menu 1 | " + app_menu + " | enabled",
    "item 2 | About " + app_name + " | - | enabled",
    "item ---",
    "item 6 | Hide " + app_name + " | <Primary>h | enabled",
    "item ---",
    "item 9 | Quit " + app_name + " | <Primary>q | enabled",
    "menu 10 | " + bar[1].label + " | enabled",
    "item 11 | C_lose Window | <Primary>w | enabled",
    "menu 12 | " + bar[2].label + " | enabled",
    "item 13 | Undo | <Primary>z | enabled",
    "item 14 | Redo | <Primary><Shift>z | enabled",
    "item ---",
    "item 16 | Cu_t | <Primary>x | enabled",
    "item 17 | _Copy | <Primary>c | enabled",
    "item 18 | _Paste | <Primary>v | enabled",
    "item 19 | Select _All | <Primary>a | enabled",
    "menu 20 | " + bar[3].label + " | enabled",
    "item 21 | Toggle Full Screen | F11 | enabled",
    "menu casement-window-menu | " + bar[4].label + " | enabled",
    "item 22 | _Minimize | <Primary>m | enabled",
    "item 23 | Zoom | - | enabled",
    "item ---",
    "item 25 | C_lose Window | <Primary>w | enabled",
};

TEST(MenuBar, RendersTheModelTableAtTheTopOfTheWindow) {
  Started s({MENU_APP_BIN, "--dump-menu"});
  ASSERT_NE(s.window, 0u) << s.app.stderr_text();
  ASSERT_TRUE(has_line(s.app, "menu end")) << s.app.stderr_text();
  std::vector<std::string> rows;
  for (auto& line : lines_starting(s.app, "")) {
    if (line == "menu end") break;
    if (line.starts_with("menu ") || line.starts_with("item ")) rows.push_back(line);
  }
  EXPECT_EQ(rows, rendered_menu);
  const auto layout = lines_starting(s.app, "layout: ");
  ASSERT_EQ(layout.size(), 1u) << s.app.stderr_text();
  int bar_top = -1, bar_height = -1, view_top = -1;
  std::sscanf(layout[0].c_str(), "layout: bar top %d, bar height %d, web view top %d", &bar_top,
              &bar_height, &view_top);
  EXPECT_EQ(bar_top, 0);
  EXPECT_GT(bar_height, 0);
  EXPECT_EQ(view_top, bar_height);
  s.x.press_keys({"Control_L", "q"});
  EXPECT_EQ(s.app.wait(), 0);
}

// Shortcuts pressed while the page's text area has the keyboard focus, with window listeners
// that let a close request through or hold it back.
struct EndCase {
  std::vector<std::string> keys;
  bool hold_close;
  bool close_request;
  bool ends;
};

TEST(MenuKeys, CloseWindowAsksTheListenersAndQuitEndsWithoutAsking) {
  const EndCase cases[] = {
      {{"Control_L", "w"}, false, true, true},
      {{"Control_L", "w"}, true, true, false},
      {{"Control_L", "q"}, true, false, true},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE("Ctrl+" + c.keys.back() + (c.hold_close ? " held back" : ""));
    std::vector<std::string> argv = {MENU_APP_BIN};
    if (c.hold_close) argv.push_back("--hold-close");
    Started s(argv);
    ASSERT_NE(s.window, 0u) << s.app.stderr_text();
    ASSERT_TRUE(s.type_into_page("k")) << s.app.stderr_text();
    s.x.press_keys(c.keys);
    if (c.ends) {
      EXPECT_EQ(s.app.wait(), 0) << s.app.stderr_text();
    } else {
      ASSERT_TRUE(wait_for_line(s.app, "close-request: main")) << s.app.stderr_text();
      // The page still takes keys after the request: the window stayed.
      EXPECT_TRUE(s.type_into_page("j")) << s.app.stderr_text();
      EXPECT_EQ(s.x.windows_titled(app_config::title).size(), 1u);
    }
    EXPECT_EQ(lines_starting(s.app, "close-request: main").size(), c.close_request ? 1u : 0u)
        << s.app.stderr_text();
  }
}

TEST(MenuKeys, AboutShowsTheNameAndVersionOnly) {
  Started s;
  ASSERT_NE(s.window, 0u) << s.app.stderr_text();
  // F10 opens the first menu; its first item is About (GTK 4 has it selected at once).
  ASSERT_TRUE(s.open_menu({"F10"}, app_menu)) << s.app.stderr_text();
  if (!first_item_selected_on_open) s.x.press_keys({"Down"});
  s.x.press_keys({"Return"});
  const Window about = s.x.wait_for_window("About " + app_name);
  ASSERT_NE(about, 0u) << s.app.stderr_text();
  EXPECT_TRUE(wait_for_line(s.app, "about: name=" + app_name + " version=" + app_config::version +
                                       " copyright=(none) comments=(none) website=(none) "
                                       "license=(none) authors=0 transient=yes"))
      << s.app.stderr_text();
  ASSERT_TRUE(s.x.focus(about));
  s.x.press_keys({"Escape"});
  EXPECT_TRUE(e2e::wait_until([&] { return s.x.windows_titled("About " + app_name).empty(); }));
  EXPECT_TRUE(s.app.running());
  EXPECT_TRUE(s.x.focus(s.window));
  s.x.press_keys({"Control_L", "q"});
  EXPECT_EQ(s.app.wait(), 0);
}

TEST(MenuKeys, AltAndEachMenusLetterOpensItFromThePage) {
  Started s;
  ASSERT_NE(s.window, 0u) << s.app.stderr_text();
  for (const auto& [title, letter] : bar) {
    EXPECT_TRUE(s.open_menu({"Alt_L", letter}, title)) << title << s.app.stderr_text();
    s.x.press_keys({"Escape"});
  }
  // The shortcuts still reach the menu once the menus are closed.
  s.x.press_keys({"Control_L", "q"});
  EXPECT_EQ(s.app.wait(), 0);
}

TEST(MenuKeys, EditingItemsActOnThePageThroughTheirMnemonicsAndShortcuts) {
  Started s;
  ASSERT_NE(s.window, 0u) << s.app.stderr_text();
  ASSERT_TRUE(s.type_into_page("h")) << s.app.stderr_text();
  ASSERT_TRUE(s.type_into_page("i")) << s.app.stderr_text();

  // F10, then Right twice, opens Edit; once Down has moved into it, its items answer their
  // underlined letters.
  auto choose_in_edit = [&](const char* mnemonic) {
    ASSERT_TRUE(s.open_menu({"F10"}, app_menu));
    ASSERT_TRUE(s.open_menu({"Right"}, bar[1].label));
    ASSERT_TRUE(s.open_menu({"Right"}, bar[2].label));
    s.x.press_keys({"Down"});
    s.x.press_keys({mnemonic});
  };
  choose_in_edit("a");  // Select All
  choose_in_edit("t");  // Cut
  EXPECT_TRUE(wait_for_page_text(s.app, "(empty)")) << s.app.stderr_text();
  choose_in_edit("p");  // Paste
  EXPECT_TRUE(wait_for_page_text(s.app, "hi")) << s.app.stderr_text();
  s.x.press_keys({"Control_L", "z"});
  EXPECT_TRUE(wait_for_page_text(s.app, "(empty)")) << s.app.stderr_text();
  s.x.press_keys({"Control_L", "Shift_L", "z"});
  EXPECT_TRUE(wait_for_page_text(s.app, "hi")) << s.app.stderr_text();
  s.x.press_keys({"Control_L", "q"});
  EXPECT_EQ(s.app.wait(), 0);
}

// Whether the submenu `title` is shown now, by the program's own reports.
bool menu_shown(Process& app, const std::string& title) {
  return lines_starting(app, "menu-shown: " + title).size() >
         lines_starting(app, "menu-hidden: " + title).size();
}

// Escape in the page, which leaves it alone, and then a menu opened by F10 or by a click on its
// title: the menu holds the keyboard until it is closed, so an arrow key moves along the bar and
// Escape closes it, and the page has seen its Escape once.
TEST(MenuKeys, AMenuOpenedAfterEscapeInThePageStaysOpen) {
  struct OpenCase {
    const char* what;
    std::function<bool(Started&)> open;
    const char* arrow;
  };
  const OpenCase cases[] = {
      {"F10", [](Started& s) { return s.open_menu({"F10"}, app_menu); }, "Right"},
      {"click on Edit", [](Started& s) { return s.click_menu(bar[2].label); }, "Left"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    [&] {
      Started s;
      ASSERT_NE(s.window, 0u) << s.app.stderr_text();
      s.x.press_keys({"Escape"});
      ASSERT_TRUE(wait_for_line(s.app, "title: escapes: 1")) << s.app.stderr_text();
      ASSERT_TRUE(c.open(s)) << s.app.stderr_text();
      // A menu closed as it opened leaves the arrow key to the page.
      ASSERT_TRUE(s.open_menu({c.arrow}, bar[1].label)) << s.app.stderr_text();
      EXPECT_TRUE(menu_shown(s.app, bar[1].label)) << s.app.stderr_text();
      s.x.press_keys({"Escape"});
      EXPECT_TRUE(e2e::wait_until([&] { return !menu_shown(s.app, bar[1].label); }))
          << s.app.stderr_text();
      s.x.press_keys({"k"});
      EXPECT_TRUE(wait_for_page_text(s.app, "k")) << s.app.stderr_text();
      EXPECT_EQ(lines_starting(s.app, "title: escapes: ").size(), 1u) << s.app.stderr_text();
      s.x.press_keys({"Control_L", "q"});
      EXPECT_EQ(s.app.wait(), 0);
    }();
  }
}

// The pointer over the bar: passing over a title leaves the keyboard to the page and opens
// nothing; with a menu open, moving onto another title opens that one in its place.
TEST(MenuBar, ThePointerOpensAMenuFromTheBarOnlyWhileOneIsOpen) {
  Started s;
  ASSERT_NE(s.window, 0u) << s.app.stderr_text();
  ASSERT_TRUE(s.point_at(bar[1].label)) << s.app.stderr_text();
  EXPECT_TRUE(s.type_into_page("k")) << s.app.stderr_text();
  EXPECT_TRUE(lines_starting(s.app, "menu-shown: ").empty()) << s.app.stderr_text();

  ASSERT_TRUE(s.click_menu(bar[2].label)) << s.app.stderr_text();
  const std::string file_shown = "menu-shown: " + bar[1].label;
  const auto before = lines_starting(s.app, file_shown).size();
  ASSERT_TRUE(s.point_at(bar[1].label));
  EXPECT_TRUE(e2e::wait_until([&] { return lines_starting(s.app, file_shown).size() > before; }))
      << s.app.stderr_text();
  EXPECT_FALSE(menu_shown(s.app, bar[2].label)) << s.app.stderr_text();
  s.x.press_keys({"Escape"});
  EXPECT_TRUE(e2e::wait_until([&] { return !menu_shown(s.app, bar[1].label); }))
      << s.app.stderr_text();
  EXPECT_TRUE(s.type_into_page("j")) << s.app.stderr_text();
  s.x.press_keys({"Control_L", "q"});
  EXPECT_EQ(s.app.wait(), 0);
}

bool has_state(XSession& x, Window window, const std::string& state) {
  const auto states = x.wm_state(window);
  return std::find(states.begin(), states.end(), state) != states.end();
}

TEST(MenuKeys, WindowItemsActOnTheFocusedWindowAndHideOnAllOfThem) {
  XSession x;
  Process app({MENU_APP_BIN, "--two-windows"});
  const Window second = x.wait_for_window("Second");
  const Window main = x.wait_for_window(app_config::title);
  ASSERT_NE(second, 0u) << app.stderr_text();
  ASSERT_NE(main, 0u) << app.stderr_text();
  auto hidden = [&](Window w) { return has_state(x, w, "_NET_WM_STATE_HIDDEN"); };
  // The window mapped last takes the focus when it appears; only then is the focus ours to move.
  ASSERT_TRUE(x.focus(second));
  auto focus_main = [&] {
    ASSERT_TRUE(x.focus(main));
    ASSERT_TRUE(e2e::wait_until([&] { return !hidden(main); }));
  };

  focus_main();
  x.press_keys({"F11"});
  EXPECT_TRUE(e2e::wait_until([&] { return has_state(x, main, "_NET_WM_STATE_FULLSCREEN"); }));
  x.press_keys({"F11"});
  EXPECT_TRUE(e2e::wait_until([&] { return !has_state(x, main, "_NET_WM_STATE_FULLSCREEN"); }));
  EXPECT_FALSE(has_state(x, second, "_NET_WM_STATE_FULLSCREEN"));

  // Zoom has no shortcut: F10, then Left to the last menu (Window), its second item.
  auto zoom = [&] {
    ASSERT_TRUE(open_menu(x, app, {"F10"}, app_menu));
    ASSERT_TRUE(open_menu(x, app, {"Left"}, bar[4].label));
    if (!first_item_selected_on_open) x.press_keys({"Down"});
    for (const char* key : {"Down", "Return"}) x.press_keys({key});
  };
  const std::string maximized = "_NET_WM_STATE_MAXIMIZED_HORZ";
  zoom();
  EXPECT_TRUE(e2e::wait_until([&] { return has_state(x, main, maximized); }));
  EXPECT_FALSE(has_state(x, second, maximized));
  zoom();
  EXPECT_TRUE(e2e::wait_until([&] { return !has_state(x, main, maximized); }));

  x.press_keys({"Control_L", "m"});
  EXPECT_TRUE(e2e::wait_until([&] { return hidden(main); }));
  EXPECT_FALSE(hidden(second));

  focus_main();
  x.press_keys({"Control_L", "h"});
  EXPECT_TRUE(e2e::wait_until([&] { return hidden(main) && hidden(second); }));

  // Close Window closes the focused window only; the other keeps the program running.
  ASSERT_TRUE(x.focus(second));
  x.press_keys({"Control_L", "w"});
  EXPECT_TRUE(e2e::wait_until([&] { return x.windows_titled("Second").empty(); }));
  EXPECT_TRUE(app.running());
  EXPECT_EQ(lines_starting(app, "close-request: ").size(), 1u) << app.stderr_text();
  EXPECT_TRUE(has_line(app, "close-request: second")) << app.stderr_text();
}

// The lines of the program's lifecycle reports, in the order written.
std::vector<std::string> lifecycle(Process& app) {
  std::vector<std::string> out;
  for (const char* prefix : {"close-request: ", "destroyed: ", "exit", "Failed to setup app"})
    for (const auto& line : lines_starting(app, prefix)) out.push_back(line);
  std::istringstream in(app.stderr_text());
  std::vector<std::string> ordered;
  for (std::string line; std::getline(in, line);)
    if (std::find(out.begin(), out.end(), line) != out.end()) ordered.push_back(line);
  return ordered;
}

struct EndingCase {
  const char* what;
  std::vector<std::string> argv;
  std::function<void(Started&)> end;
  int status;
  std::vector<std::string> reports;
};

// However the program ends, every window's listeners hear it go before the exit event, which
// comes last; the end of the session takes the path of Quit.
TEST(Lifecycle, EveryWayOfEndingTellsTheWindowsThenTheExit) {
  const auto keys = [](std::vector<std::string> k) {
    return [k](Started& s) { s.x.press_keys(k); };
  };
  const auto signal = [](int number) {
    return [number](Started& s) { kill(s.app.pid(), number); };
  };
  const EndingCase cases[] = {
      {"Ctrl+Q", {MENU_APP_BIN}, keys({"Control_L", "q"}), 0, {"destroyed: main", "exit"}},
      {"Ctrl+W",
       {MENU_APP_BIN},
       keys({"Control_L", "w"}),
       0,
       {"close-request: main", "destroyed: main", "exit"}},
      {"SIGTERM", {MENU_APP_BIN}, signal(SIGTERM), 0, {"destroyed: main", "exit"}},
      {"SIGHUP", {MENU_APP_BIN}, signal(SIGHUP), 0, {"destroyed: main", "exit"}},
      {"SIGTERM with two windows",
       {MENU_APP_BIN, "--two-windows"},
       signal(SIGTERM),
       0,
       {"destroyed: main", "destroyed: second", "exit"}},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Started s(c.argv);
    ASSERT_NE(s.window, 0u) << s.app.stderr_text();
    c.end(s);
    EXPECT_EQ(s.app.wait(), c.status) << s.app.stderr_text();
    EXPECT_EQ(lifecycle(s.app), c.reports) << s.app.stderr_text();
  }
}

TEST(Lifecycle, AFailureStillTellsTheWindowsAndTheExitBeforeItsReport) {
  XSession x;
  Process app({MENU_APP_BIN, "--fail-setup"});
  EXPECT_EQ(app.wait(), 101) << app.stderr_text();
  const auto reports = lifecycle(app);
  ASSERT_EQ(reports.size(), 3u) << app.stderr_text();
  EXPECT_EQ(reports[0], "destroyed: main");
  EXPECT_EQ(reports[1], "exit");
  EXPECT_TRUE(reports[2].starts_with("Failed to setup app: on purpose")) << reports[2];
}

// A media question still open when its window goes is answered "deny" and let go; a request
// for the screen is worded as one.
TEST(Lifecycle, AMediaQuestionLeftOpenIsDeniedWhenItsWindowCloses) {
  const std::pair<const char*, const char*> asks[] = {
      {"--ask=microphone", "question: Allow this page to use your microphone?"},
      {"--ask=screen", "question: Allow this page to use your screen?"}};
  for (const auto& [option, question] : asks) {
    SCOPED_TRACE(option);
    XSession x;
    Process app({MENU_APP_BIN, option});
    const Window window = x.wait_for_window(app_config::title);
    ASSERT_NE(window, 0u) << app.stderr_text();
    if (std::string(option) == "--ask=screen") {
      // Only a user's gesture may ask for the screen: a real click on the page's button.
      ASSERT_TRUE(wait_for_line(app, "title: media")) << app.stderr_text();
      ASSERT_TRUE(x.focus(window));
      const e2e::Rect r = x.client_rect(window);
      x.move_pointer(r.x + r.width / 2, r.y + r.height / 2);
      x.button(1, true);
      x.button(1, false);
    }
    ASSERT_TRUE(wait_for_line(app, question)) << app.stderr_text();
    // The window manager keeps close requests from a window under a modal question; the end of
    // the session closes it all the same.
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.stderr_text();
    EXPECT_TRUE(has_line(app, "permission: freed")) << app.stderr_text();
  }
}

}  // namespace
