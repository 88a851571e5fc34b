#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <boost/json.hpp>

#include "bridge_app.hpp"

// Faults the program must survive: its web and network processes killed, pages that go away
// with calls in flight.
namespace bridge_e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

const std::string local = "casement://localhost/index.html";

// The processes below this one whose name begins with `name` (names are cut to 15 characters).
std::vector<pid_t> descendants_named(const std::string& name) {
  std::map<pid_t, std::pair<pid_t, std::string>> processes;  // pid: parent, name
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    pid_t parent = 0;
    char state = 0;
    std::sscanf(line.c_str() + close + 2, "%c %d", &state, &parent);
    processes[std::stoi(pid)] = {parent, line.substr(open + 1, close - open - 1)};
  }
  std::vector<pid_t> found;
  for (const auto& [pid, process] : processes) {
    if (!process.second.starts_with(name.substr(0, 15))) continue;
    for (pid_t up = process.first; up > 1; up = processes.count(up) ? processes[up].first : 0) {
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

void kill_all(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
}

// Waits until the processes named `name` below this one are other than `before`.
bool replaced(const std::string& name, const std::vector<pid_t>& before) {
  for (int i = 0; i < 200; ++i) {
    const auto now = descendants_named(name);
    bool fresh = !now.empty();
    for (pid_t pid : now)
      fresh = fresh && std::find(before.begin(), before.end(), pid) == before.end();
    if (fresh) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string describe_call() {
  return run("main",
             "try { return await window.__CASEMENT_INTERNALS__.invoke('describe', {n: 7}); }"
             " catch (e) { return {err: e}; }");
}

// A page reloads with calls still on their way, on the UI thread and on the pool: the new page
// receives none of their answers and its own calls are answered as ever.
TEST(Faults, APageThatReloadsWithCallsInFlightLeavesNothingBehind) {
  load("main", local);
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
  // Answers still on their way have had time to arrive.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(run("main", "return window.stray"), "[]");
  EXPECT_EQ(run("main",
                "const I = window.__CASEMENT_INTERNALS__;"
                "const all = await Promise.all([...Array(50).keys()].map((i) =>"
                "  I.invoke(i % 2 ? 'plugin:test|later' : 'describe', {i})));"
                "return all.every((a, i) => a.value.i === i)"),
            "true");
}

TEST(Faults, AWebProcessKilledTwentyTimesInARowIsReloadedEachTimeAndTheWindowStaysUsable) {
  load("main", local);
  for (int round = 1; round <= 20; ++round) {
    const auto web = descendants_named("WebKitWebProcess");
    ASSERT_FALSE(web.empty()) << round;
    run("main", "window.marker = 1; return 0");
    const int loads = e2e::loads_started("main");
    kill_all(web);
    ASSERT_EQ(e2e::wait_for_load("main", loads), e2e::LoadEnd::finished) << round;
    ASSERT_EQ(run("main", "return [window.marker === undefined, location.href]"),
              "[true," + json::serialize(json::string(local)) + "]")
        << round;
  }
  EXPECT_EQ(describe_call(), R"({"kind":"json","value":{"n":7},"transport":"scheme"})");
}

TEST(Faults, ANetworkProcessKilledIsReplacedAndPagesLoadAgain) {
  load("main", http_origin() + "/remote.html");
  const auto network = descendants_named("WebKitNetworkProcess");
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
