#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.hpp"

// What a window manager reads of the windows' rules, as the window manager of the session
// applies them: "Ruled" has a largest size, stays above other windows and off the task bar, and
// does not take the focus when shown; "Plain", shown before it, asks for none of it; "Lowered",
// shown first, stays below other windows; "Unfocusable", shown last, never takes the focus.
namespace {

using e2e::Process;
using e2e::XSession;
using namespace std::chrono_literals;

bool has(const std::vector<std::string>& states, const std::string& state) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

// Whether the window's state comes to hold `state`: the window manager takes it as it manages
// the window, or from the client's message just after.
bool comes_to_have(XSession& x, e2e::Window window, const std::string& state) {
  return e2e::wait_until([&] { return has(x.wm_state(window), state); });
}

TEST(WindowRules, TheWindowManagerKeepsEachWindowToWhatItAsked) {
  XSession x;
  Process app({RULES_APP_BIN});
  const e2e::Window lowered = x.wait_for_window("Lowered");
  const e2e::Window plain = x.wait_for_window("Plain");
  const e2e::Window ruled = x.wait_for_window("Ruled");
  const e2e::Window unfocusable = x.wait_for_window("Unfocusable");
  ASSERT_NE(lowered, 0u) << app.stderr_text();
  ASSERT_NE(plain, 0u) << app.stderr_text();
  ASSERT_NE(ruled, 0u) << app.stderr_text();
  ASSERT_NE(unfocusable, 0u) << app.stderr_text();

  // Read as the window manager left them once it had managed the windows: it rewrites a
  // managed window's state from what it has applied.
  EXPECT_EQ(x.min_size(ruled), std::make_pair(320, 240));
  // GDK 4 writes the size hints again as it lays the window out, and the limit goes back in
  // just after: awaited, not read at once.
  EXPECT_TRUE(e2e::wait_until([&] { return x.max_size(ruled) == std::make_pair(720, 540); }))
      << x.max_size(ruled).first << "x" << x.max_size(ruled).second;
  EXPECT_EQ(x.max_size(plain), std::make_pair(0, 0));
  EXPECT_TRUE(comes_to_have(x, ruled, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(comes_to_have(x, ruled, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(comes_to_have(x, lowered, "_NET_WM_STATE_BELOW"));
  const auto plain_state = x.wm_state(plain);
  EXPECT_FALSE(has(plain_state, "_NET_WM_STATE_ABOVE"));
  EXPECT_FALSE(has(plain_state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(has(x.wm_state(lowered), "_NET_WM_STATE_ABOVE"));

  // A window that never takes the focus says so in its WM hints, as the window manager reads
  // them: GDK 4 writes them as it maps the window, with input True, and the input field goes
  // back in just after. A window that asks nothing leaves the input True.
  EXPECT_TRUE(e2e::wait_until([&] { return x.accepts_input(unfocusable) == false; }));
  EXPECT_EQ(x.accepts_input(plain), true);

  // A user time of 0 tells the window manager that no user asked for the window: it is not
  // given the focus, which stays with the window that had it. Neither is the window that never
  // takes the focus, shown after it.
  EXPECT_EQ(x.user_time(ruled), 0u);
  EXPECT_TRUE(e2e::wait_until([&] { return x.active_window() == plain; }));
  EXPECT_FALSE(e2e::wait_until(
      [&] { return x.active_window() == ruled || x.active_window() == unfocusable; }, 2s));

  // Nor does a click give it the focus: the window manager asks the window to take it, which
  // it turns down.
  const e2e::Rect area = x.client_rect(unfocusable);
  x.move_pointer(area.x + area.width / 2, area.y + area.height / 2);
  x.button(1, true);
  x.button(1, false);
  EXPECT_FALSE(e2e::wait_until([&] { return x.active_window() == unfocusable; }, 2s));
  EXPECT_EQ(x.active_window(), plain);

  // A resize beyond the largest size stops at it, and the limit outlives the resize.
  x.request_size(ruled, 1000, 900);
  EXPECT_TRUE(e2e::wait_until([&] { return x.client_rect(ruled).width != 640; }));
  const e2e::Rect grown = x.client_rect(ruled);
  EXPECT_EQ(grown.width, 720);
  EXPECT_EQ(grown.height, 540);
  EXPECT_TRUE(e2e::wait_until([&] { return x.max_size(ruled) == std::make_pair(720, 540); }));

  for (const e2e::Window window : {lowered, plain, ruled, unfocusable}) x.request_close(window);
  EXPECT_EQ(app.wait(), 0) << app.stderr_text();
}

}  // namespace
