#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include <boost/json.hpp>

#include "bridge_app.hpp"
#include "core/test_hook.hpp"
#include "processes.hpp"

// Faults the program must survive: its web and network processes killed, pages that go away
// with calls in flight.
namespace bridge_e2e {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

void kill_all(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
}

// Waits until the processes named `name` below this one are other than `before`.
bool replaced(const std::string& name, const std::vector<pid_t>& before) {
  for (int i = 0; i < 200; ++i) {
    const auto now = e2e::descendants_named(name);
    bool fresh = !now.empty();
    for (pid_t pid : now)
      fresh = fresh && std::find(before.begin(), before.end(), pid) == before.end();
    if (fresh) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The web process that runs the page of window main: the one that works while the page computes.
// WebKit keeps other web processes beside it (a spare for the next page, the last page's), and
// killing one of those can make WebKit stop the whole program ("readPIDFromPeer: Unexpected short
// read from PID socket"), which is WebKit's own doing and not the fault under test.
pid_t page_process() {
  const auto pids = e2e::descendants_named("WebKitWebProcess");
  if (pids.size() < 2) return pids.empty() ? 0 : pids.front();
  std::vector<double> before;
  for (pid_t pid : pids) before.push_back(test_support::cpu_ms(pid));
  run("main", "const end = performance.now() + 400; while (performance.now() < end) {} return 0");
  pid_t busiest = 0;
  double most = 0;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    const double used = test_support::cpu_ms(pids[i]) - before[i];
    if (used >= most) most = used, busiest = pids[i];
  }
  return busiest;
}

std::string describe_call() {
  return run("main",
             "try { return await window.__CASEMENT_INTERNALS__.invoke('describe', {n: 7}); }"
             " catch (e) { return {err: e}; }");
}

// A page reloads with calls still on their way, on the UI thread and on the pool, over either
// transport: the new page receives none of their answers and its own calls are answered as
// ever.
TEST(Faults, APageThatReloadsWithCallsInFlightLeavesNothingBehind) {
  const auto ledger =
      e2e::on_ui([] { return casement::test_hook::keep_exchange_ledger(e2e::app()); });
  for (const std::string& page : {local, local_csp}) {
    SCOPED_TRACE(page);
    load("main", page);
    const int loads = e2e::loads_started("main");
    run("main", R"(
      const I = window.__CASEMENT_INTERNALS__;
      for (let i = 0; i < 300; i++) {
        I.invoke(i % 2 ? 'plugin:test|later' : 'describe', {i}).catch(() => {});
      }
      location.reload();
      return 0;)");
    ASSERT_EQ(e2e::wait_for_load("main", loads), e2e::LoadEnd::finished);
    run("main",
        "window.stray = []; console.warn = (...a) => stray.push(a.join(' '));"
        "return 0");
    // Every call of the page that went has been answered, and each answer that could reach a
    // page has gone out before the script below, which WebKit delivers after them.
    EXPECT_TRUE(e2e::wait_until([&] {
      return ledger->counts(casement::Exchange::bridge_request).waiting == 0 &&
             ledger->counts(casement::Exchange::bridge_message).waiting == 0;
    }));
    run("main", "return 0");
    EXPECT_EQ(run("main", "return window.stray"), "[]");
    EXPECT_EQ(run("main",
                  "const I = window.__CASEMENT_INTERNALS__;"
                  "const all = await Promise.all([...Array(50).keys()].map((i) =>"
                  "  I.invoke(i % 2 ? 'plugin:test|later' : 'describe', {i})));"
                  "return all.every((a, i) => a.value.i === i)"),
              "true");
  }
}

// Calls over the scheme that the program has received, whose answers a navigation then cuts off
// on their way back, are not sent again as script messages: each would run a second time.
TEST(Faults, CallsCutOffOnTheirWayBackByANavigationAreNotSentAgain) {
  load("main", local);
  constexpr int first = 700000, count = 50;
  const auto held = [](const std::vector<int>& all) {
    return std::count_if(all.begin(), all.end(),
                         [](int n) { return n >= first && n < first + count; });
  };
  run("main", R"(
    const I = window.__CASEMENT_INTERNALS__;
    await I.invoke('describe', {});
    for (let i = 0; i < 50; i++) I.invoke('plugin:test|hold', {n: 700000 + i}).catch(() => {});
    return 0;)");
  ASSERT_TRUE(wait_recorded([&](const std::vector<int>& all) { return held(all) == count; }));

  // The next page calls over script messages, which reach the program in the order they were
  // posted, so its call comes after any the page before sent again.
  load("main", local_csp);
  EXPECT_EQ(run("main", "return await window.__CASEMENT_INTERNALS__.invoke('record', {n: 700999})"),
            "700999");
  EXPECT_EQ(held(recorded()), count);
  let_held_calls_go();
}

TEST(Faults, AWebProcessKilledTwentyTimesInARowIsReloadedEachTimeAndTheWindowStaysUsable) {
  load("main", local);
  for (int round = 1; round <= 20; ++round) {
    const pid_t web = page_process();
    ASSERT_NE(web, 0) << round;
    run("main", "window.marker = 1; return 0");
    const int loads = e2e::loads_started("main");
    kill(web, SIGKILL);
    ASSERT_EQ(e2e::wait_for_load("main", loads), e2e::LoadEnd::finished) << round;
    ASSERT_EQ(run("main", "return [window.marker === undefined, location.href]"),
              "[true," + json::serialize(json::string(local)) + "]")
        << round;
  }
  EXPECT_EQ(describe_call(), R"({"kind":"json","value":{"n":7},"transport":"scheme"})");
}

TEST(Faults, ANetworkProcessKilledIsReplacedAndPagesLoadAgain) {
  load("main", http_origin() + "/remote.html");
  const auto network = e2e::descendants_named("WebKitNetworkProcess");
  ASSERT_FALSE(network.empty());
  kill_all(network);
  // The load that meets the killed process may fail; WebKit starts a new one for the next.
  e2e::attempt_load("main", http_origin() + "/again.html");
  load("main", http_origin() + "/again.html");
  EXPECT_TRUE(replaced("WebKitNetworkProcess", network));
  EXPECT_EQ(run("main", "return document.body.textContent"), R"("remote page")");
  load("main", local);
  EXPECT_EQ(describe_call(), R"({"kind":"json","value":{"n":7},"transport":"scheme"})");
}

}  // namespace
}  // namespace bridge_e2e
