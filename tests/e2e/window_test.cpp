/*
 * Runs the built programs as separate processes and judges them from outside, by their windows on
 * the X display, their exit status and their standard error. One test follows a window from its
 * appearance to a requested close with status 0; the other two expect a failed start to end with
 * 101.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

namespace {

using e2e::Process;
using e2e::XSession;

TEST(MainWindow, OpensCentredWithItsSizeAndMinimumAndClosesWithStatusZero) {
  XSession x;
  Process app({QUENMOOR_BIN});
  const e2e::Window window = x.wait_for_window("Quenmoor");
  ASSERT_NE(window, 0u) << app.stderr_text();
  EXPECT_EQ(x.managed_windows().size(), 1u);
  // Shown, it takes the keyboard focus.
  EXPECT_TRUE(e2e::wait_until([&] { return x.active_window() == window; }));

  const e2e::Rect area = x.work_area();
  const e2e::Rect client = x.client_rect(window);
  EXPECT_EQ(client.width, 1100);
  EXPECT_EQ(client.height, 800);
  // The halves use integer division: a work area 1920 wide starting at 0 puts the left edge at
  // 410.
  EXPECT_EQ(client.x, area.x + (area.width - 1100) / 2);
  EXPECT_EQ(client.y, area.y + (area.height - 800) / 2);

  EXPECT_EQ(x.icon_size(window), std::make_pair(32, 32));
  // The desktop entry's StartupWMClass and file name: both parts name the application.
  EXPECT_EQ(x.wm_class(window),
            std::make_pair(std::string(QUENMOOR_APP_ID), std::string(QUENMOOR_APP_ID)));
  EXPECT_EQ(x.min_size(window), std::make_pair(380, 560));
  x.request_size(window, 100, 100);
  // Any change of width ends this wait, so a wrongly clamped size shows up in the exact checks
  // below.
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

}  // namespace
