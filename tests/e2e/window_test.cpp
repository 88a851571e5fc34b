#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "harness.hpp"
#include "processes.hpp"

namespace {

using e2e::Process;
using e2e::XSession;

TEST(MainWindow, OpensCentredWithItsSizeAndMinimumAndClosesWithStatusZero) {
  XSession x;
  Process app({QUENMOOR_BIN});
  const e2e::Window window = x.wait_for_window(app_config::title);
  ASSERT_NE(window, 0u) << app.stderr_text();
  EXPECT_EQ(x.managed_windows().size(), 1u);
  // Shown, it takes the keyboard focus.
  EXPECT_TRUE(e2e::wait_until([&] { return x.active_window() == window; }));

  const e2e::Rect area = x.work_area();
  const e2e::Rect client = x.client_rect(window);
  EXPECT_EQ(client.width, 1100);
  EXPECT_EQ(client.height, 800);
  EXPECT_EQ(client.x, area.x + (area.width - 1100) / 2);
  EXPECT_EQ(client.y, area.y + (area.height - 800) / 2);

#ifdef CASEMENT_BACKEND_GTK4
  // GTK 4 takes the icon by name from the icon theme, at a size of its own choosing.
  const auto icon = x.icon_size(window);
  EXPECT_GT(icon.first, 0);
  EXPECT_EQ(icon.first, icon.second);
#else
  EXPECT_EQ(x.icon_size(window), std::make_pair(32, 32));
#endif
  // The desktop entry's StartupWMClass and file name: both parts name the application.
  EXPECT_EQ(x.wm_class(window), std::make_pair(std::string(app_config::identifier),
                                               std::string(app_config::identifier)));
  EXPECT_EQ(x.min_size(window), std::make_pair(380, 560));
  x.request_size(window, 100, 100);
  EXPECT_TRUE(e2e::wait_until([&] { return x.client_rect(window).width != 1100; }));
  const e2e::Rect shrunk = x.client_rect(window);
  EXPECT_EQ(shrunk.width, 380);
  EXPECT_EQ(shrunk.height, 560);

  x.request_close(window);
  EXPECT_EQ(app.wait(), 0) << app.stderr_text();
}

TEST(StartUp, WithoutADisplayPrintsTheRunningErrorAndEndsWith101) {
  // GTK can open an X11 or a Wayland display, so both variables matter here.
  Process app({QUENMOOR_BIN}, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(app.wait(), 101);
  EXPECT_NE(app.stderr_text().find("error while running the Casement application: "
                                   "cannot open display"),
            std::string::npos)
      << app.stderr_text();
}

TEST(StartUp, AFailedManifestPrintsTheThreadReportThenTheContextLineAndEndsWith101) {
  XSession x;
  Process app({QUENMOOR_BAD_MANIFEST_BIN});
  EXPECT_EQ(app.wait(), 101);
  const std::string err = app.stderr_text();
  const auto report = err.find("thread 'build-manifest' failed at ");
  const auto context = err.find("the generated Casement application context failed");
  // A missing text gives npos, the largest value, so without these checks a missing context line
  // would pass the order comparison.
  ASSERT_NE(report, std::string::npos) << err;
  ASSERT_NE(context, std::string::npos) << err;
  EXPECT_LT(report, context);
  EXPECT_NE(err.find("unexpected error result: "), std::string::npos) << err;
  EXPECT_TRUE(x.managed_windows().empty());
}

// Whether process `pid` has ended: gone, or a zombie its new parent has not yet reaped, or its
// number taken by a process of another name.
bool ended(pid_t pid, const std::string& name) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto close = text.rfind(')');
  const auto open = text.find('(');
  if (close == std::string::npos || open == std::string::npos) return true;
  return text.substr(open + 1, close - open - 1) != name || text.substr(close + 2, 1) == "Z";
}

// The X server going away, by an orderly shutdown or all at once, ends the program on its
// failure path, and its web and network processes end with it.
TEST(StartUp, LosingTheDisplayPrintsOneLineAndEndsWith101LeavingNoProcess) {
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    e2e::XServer server;
    Process wm({"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", server.name()}});
    Process app({QUENMOOR_BIN}, {{"DISPLAY", server.name()}});
    std::map<pid_t, std::string> helpers;
    {
      // Closed before the server goes, or its loss would end the test too.
      XSession x(server.name());
      ASSERT_NE(x.wait_for_window(app_config::title), 0u) << app.stderr_text();
      const auto has = [&](const std::string& prefix) {
        for (const auto& [pid, name] : helpers)
          if (name.starts_with(prefix)) return true;
        return false;
      };
      ASSERT_TRUE(e2e::wait_until([&] {
        helpers = test_support::descendants(app.pid());
        return has("WebKitWebProces") && has("WebKitNetworkP");
      })) << "no web and network process below the program";
    }
    server.stop(signal);
    EXPECT_EQ(app.wait(), 101) << app.stderr_text();
    for (const auto& [pid, name] : helpers)
      EXPECT_TRUE(e2e::wait_until([&, pid = pid, name = name] { return ended(pid, name); }))
          << name << " " << pid << " outlived the program";
    // The helpers write on the same standard error, under their own names (or, sandboxed, as
    // "process"), and may meet the lost display themselves, a web process through Xlib's own
    // handler, whose line the program's replaced handler never writes (its status says which
    // ran); the program's own lines end with the one line of its failure.
    std::istringstream err(app.stderr_text());
    std::vector<std::string> own;
    for (std::string line; std::getline(err, line);)
      if (!line.empty() && !line.starts_with("(WebKit") && !line.starts_with("(process:") &&
          !line.starts_with("X connection to "))
        own.push_back(line);
    const std::string lost = "error: the connection to the display " + server.name() + " was lost";
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), lost) << app.stderr_text();
    EXPECT_EQ(std::count(own.begin(), own.end(), lost), 1) << app.stderr_text();
  }
}

}  // namespace
