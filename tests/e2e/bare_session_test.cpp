#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "harness.hpp"
#include "processes.hpp"

// Quenmoor where the desktop session gives it no runtime folder and no session bus (a bare window
// manager started by startx, an X display forwarded over ssh), or names a session bus that is
// gone, or where another program has left the display an accessibility bus that is gone: each
// start shows its page with web content sandboxed and ends with status 0, saying at most why.
// Each case runs on an X server of its own, where D-Bus starts a session bus for the first
// program that asks (the X11 autolaunch), as it would for a user.
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern "C" char** environ;

// The lines of `text` that say something: GLib puts an empty line before each of its warnings.
std::vector<std::string> said_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
  return lines;
}

// Stops `pid`, a child of this process, and reaps it: politely first.
void stop(pid_t pid) {
  kill(pid, SIGTERM);
  const bool ended = e2e::wait_until([&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, 5s);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// A private X server and a window manager on it.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    const std::string fd = std::to_string(ends[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                          "1280x1024x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed =
        posix_spawnp(&m_xvfb, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed) throw std::runtime_error("Xvfb cannot be started");
    std::string number;
    char c;
    while (read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    if (number.empty()) throw std::runtime_error("Xvfb gave no display number");
    m_name = ":" + number;
    m_wm =
        std::make_unique<e2e::Process>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                       std::map<std::string, std::string>{{"DISPLAY", m_name}});
  }
  ~PrivateDisplay() {
    m_wm.reset();
    stop(m_xvfb);
  }
  const std::string& name() const { return m_name; }

 private:
  pid_t m_xvfb = -1;
  std::string m_name;
  std::unique_ptr<e2e::Process> m_wm;
};

// A folder of the test's own, with what the program's starts need in it, removed at the end
// together with every process the starts have left behind: the session bus D-Bus starts on the
// display, the accessibility bus and its registry. They have detached from the program; this
// process is their subreaper, so they are its children by then. Made before the display, it
// ends after it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "bare-session-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    fs::create_directories(m_root / "home");
    fs::create_directories(m_root / "tmp");
  }
  ~Scratch() {
    end_left_processes();
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  const fs::path& root() const { return m_root; }

 private:
  // Ends every process below this one.
  static void end_left_processes() {
    // Ending one may hand its own children over to this process: look again until none is left.
    for (int round = 0; round < 10; ++round) {
      std::vector<pid_t> left;
      for (const auto& entry : test_support::descendants(getpid())) left.push_back(entry.first);
      if (left.empty()) return;
      for (pid_t pid : left) kill(pid, SIGTERM);
      for (pid_t pid : left)
        if (!e2e::wait_until([&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, 5s)) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
        }
    }
  }

  fs::path m_root;
};

// What one start of the program showed.
struct Start {
  std::optional<int> status;
  bool window = false;
  std::string page;     // the probe's line, or empty
  std::string sandbox;  // how its web process was found, or why not
  std::string a11y;     // whether its web process reaches its accessibility bus, or why not
  std::string session;  // the same for its session bus
  std::string errors;   // its standard error
};

// Whether the process `pid` lives in other namespaces than this one, as the sandbox's does.
bool own_namespace(pid_t pid, const char* kind) {
  const auto theirs = fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind);
  return theirs != fs::read_symlink(std::string("/proc/self/ns/") + kind);
}

pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  char state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// How the web process below `program` runs: "sandboxed" when its parent is bubblewrap and it has
// a mount, a process and a network namespace of its own.
std::string web_process_state(pid_t program) {
  for (const auto& [pid, name] : test_support::descendants(program)) {
    if (name != "WebKitWebProces") continue;
    const auto all = test_support::descendants(program);
    const auto parent = all.find(parent_of(pid));
    if (parent == all.end() || parent->second != "bwrap") return "its parent is not bwrap";
    for (const char* kind : {"mnt", "pid", "net"})
      if (!own_namespace(pid, kind)) return std::string("it shares the ") + kind + " namespace";
    return "sandboxed";
  }
  return "no web process";
}

// Whether the web process `pid` can reach the bus that WebKit names to it in `variable`: the
// proxy's socket, as the web process sees it through its own root, takes a connection.
std::string bus_state(pid_t pid, const std::string& variable) {
  std::ifstream environment("/proc/" + std::to_string(pid) + "/environ");
  const std::string named = variable + "=unix:path=";
  std::string address;
  for (std::string entry; std::getline(environment, entry, '\0');)
    if (entry.starts_with(named)) address = entry.substr(named.size());
  if (address.empty()) return "not named";
  const std::string path =
      "/proc/" + std::to_string(pid) + "/root" + address.substr(0, address.find(','));
  sockaddr_un socket_address{};
  socket_address.sun_family = AF_UNIX;
  if (path.size() >= sizeof socket_address.sun_path) return "too long a path: " + path;
  path.copy(socket_address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address);
  const std::string state = connected == 0 ? "reached" : address + ": " + std::strerror(errno);
  close(fd);
  return state;
}

// What the test's own session names, and a bare one does not: the test's starts go without.
const std::vector<std::string> session_variables = {
    "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "NO_AT_BRIDGE",  "AT_SPI_BUS_ADDRESS",
    "WAYLAND_DISPLAY",          "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

// Starts the program in `env`, without the test session's variables, waits for its window, its
// page and its web process, and closes the window as its close button does.
Start run_program(const std::map<std::string, std::string>& env, const fs::path& probe_log) {
  std::map<std::string, std::string> full = env;
  full[PROBE_VARIABLE] = PAGE_PROBE;
  full["CASEMENT_PAGE_PROBE"] = probe_log.string();
  Start start;
  e2e::Process app({QUENMOOR_BIN}, full, session_variables);
  e2e::XSession x;
  const e2e::Window window = x.wait_for_window(app_config::title);
  start.window = window != 0;
  e2e::wait_until([&] {
    std::ifstream log(probe_log);
    std::getline(log, start.page);
    return !start.page.empty() || !app.running();
  });
  if (app.running()) {
    start.sandbox = web_process_state(app.pid());
    for (const auto& [pid, name] : test_support::descendants(app.pid()))
      if (name == "WebKitWebProces") {
        start.a11y = bus_state(pid, "AT_SPI_BUS_ADDRESS");
        start.session = bus_state(pid, "DBUS_SESSION_BUS_ADDRESS");
      }
  }
  if (window) x.request_close(window);
  start.status = app.wait(30s);
  start.errors = app.stderr_text();
  return start;
}

// The environment of a new user's start: a home of its own, the cache folder `cache`, and no
// session bus or runtime folder. TMPDIR keeps what the program puts in the temporary folder
// inside the test's own.
std::map<std::string, std::string> bare_environment(const Scratch& scratch,
                                                    const PrivateDisplay& display,
                                                    const std::string& cache) {
  return {{"DISPLAY", display.name()},
          {"HOME", (scratch.root() / "home").string()},
          {"TMPDIR", (scratch.root() / "tmp").string()},
          {"XDG_CACHE_HOME", (scratch.root() / cache).string()}};
}

// The start showed the welcome page, ran its web process in the sandbox and ended with status 0
// when its window was closed.
void expect_shown_sandboxed(const Start& start) {
  EXPECT_TRUE(start.window) << start.errors;
  EXPECT_EQ(start.page, "page: Casement App | Welcome to Casement") << start.errors;
  EXPECT_EQ(start.sandbox, "sandboxed") << start.errors;
  EXPECT_EQ(start.status, 0) << start.errors;
}

// The first start makes D-Bus start a session bus, and the accessibility bus with it, in the
// first start's environment; the second finds both there, after the first one's cache folder
// has gone.
TEST(BareSession, AStartAfterTheFirstStartsCacheFolderIsRemovedShowsItsPageSandboxed) {
  Scratch scratch;
  PrivateDisplay display;
  setenv("DISPLAY", display.name().c_str(), 1);
  for (const std::string cache : {"A", "B"}) {
    SCOPED_TRACE("the start with XDG_CACHE_HOME=" + cache);
    const Start start =
        run_program(bare_environment(scratch, display, cache), scratch.root() / ("probe-" + cache));
    expect_shown_sandboxed(start);
    EXPECT_EQ(start.a11y, "reached") << start.errors;
    EXPECT_LE(said_lines(start.errors).size(), 1u) << start.errors;
    // WebKit's helper processes end after the program and may still write their shader cache
    // there: the folder is gone once a removal finds nothing more written into it.
    std::error_code failed;
    EXPECT_TRUE(e2e::wait_until([&] {
      fs::remove_all(scratch.root() / cache, failed);
      return !failed;
    })) << failed.message();
  }
}

// DBUS_SESSION_BUS_ADDRESS names a bus, and still no runtime folder is named. A live bus is
// used, and the web process reaches WebKit's proxy of it; a bus that has ended is said to be
// gone, in one line, and the program starts as where none is named.
TEST(BareSession, AStartWithASessionBusNamedShowsItsPageSandboxedAndSaysAtMostThatItIsGone) {
  struct Case {
    std::string name;
    int signal;  // that ends the bus before the start; -1: none is started, 0: it lives on
    bool gone;
  } cases[] = {
      {"a bus that lives", 0, false},
      {"a bus that was started and stopped", SIGTERM, true},
      {"a bus that was killed, its socket left behind", SIGKILL, true},
      {"a bus whose folder is gone", -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    PrivateDisplay display;
    setenv("DISPLAY", display.name().c_str(), 1);
    const fs::path socket = scratch.root() / "bus" / "socket";
    auto env = bare_environment(scratch, display, "cache");
    std::unique_ptr<e2e::Process> bus;
    if (c.signal >= 0) {
      fs::create_directories(socket.parent_path());
      bus = std::make_unique<e2e::Process>(
          std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                   "--address=unix:path=" + socket.string()},
          env, session_variables);
      ASSERT_TRUE(e2e::wait_until([&] { return fs::exists(socket); })) << bus->stderr_text();
    }
    if (c.signal > 0) {
      kill(bus->pid(), c.signal);
      ASSERT_TRUE(bus->wait());
    }
    const std::string address = "unix:path=" + socket.string();
    env["DBUS_SESSION_BUS_ADDRESS"] = address;
    const Start start = run_program(env, scratch.root() / "probe");
    expect_shown_sandboxed(start);
    EXPECT_EQ(start.a11y, "reached") << start.errors;
    const auto said = said_lines(start.errors);
    if (!c.gone) {
      // WebKit proxies a session bus it is given by name; one D-Bus starts is not named to it.
      EXPECT_EQ(start.session, "reached") << start.errors;
      EXPECT_TRUE(said.empty()) << start.errors;
      continue;
    }
    ASSERT_EQ(said.size(), 1u) << start.errors;
    EXPECT_NE(said[0].find("the session bus at " + address + " is gone"), std::string::npos)
        << said[0];
  }
}

// The runtime folder the program names where the session names none lies in the temporary
// folder, where anybody may have made it first: it is taken only when it is a folder of the
// user's own, not a link, and made private then; elsewhere the program says why in one line and
// starts without it.
TEST(BareSession, TheRuntimeFolderNamedInTheTemporaryFolderIsTakenOnlyWhenItIsTheUsersOwn) {
  struct Case {
    std::string name;
    std::string made;  // what is there before the start: "open", "link" or "foreign"
    std::string said;  // the reason given, or empty where the folder is taken
  } cases[] = {
      {"a folder of the user's that others may enter", "open", ""},
      {"a link to a folder of the user's", "link", "not a folder"},
      {"a folder of another user's", "foreign", "it belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    PrivateDisplay display;
    setenv("DISPLAY", display.name().c_str(), 1);
    const fs::path folder = scratch.root() / "tmp" / ("runtime-" + std::to_string(geteuid()));
    const fs::path elsewhere = scratch.root() / "elsewhere";
    if (c.made == "link") {
      fs::create_directory(elsewhere);
      fs::create_directory_symlink(elsewhere, folder);
    } else {
      fs::create_directory(folder);
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
      if (c.made == "foreign") {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
      }
    }
    const Start start =
        run_program(bare_environment(scratch, display, "cache"), scratch.root() / "probe");
    expect_shown_sandboxed(start);
    const auto said = said_lines(start.errors);
    if (c.said.empty()) {
      EXPECT_TRUE(said.empty()) << start.errors;
      EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
      EXPECT_TRUE(fs::exists(folder / "webkitgtk")) << "the folder was not used";
      continue;
    }
    ASSERT_EQ(said.size(), 1u) << start.errors;
    EXPECT_NE(said[0].find("XDG_RUNTIME_DIR is not set and " + folder.string() +
                           " cannot serve instead (" + c.said + ")"),
              std::string::npos)
        << said[0];
    EXPECT_FALSE(fs::exists(folder / "webkitgtk"));
    if (c.made == "link") {
      EXPECT_TRUE(fs::is_empty(elsewhere));
    }
  }
}

// Another program, started first on the display without a runtime folder, has had D-Bus start
// the session bus and the accessibility bus in its environment, and its cache folder, where the
// accessibility bus keeps its socket, is gone. No screen reader can reach that bus now; the
// program starts all the same, and says no more than that the bus cannot be reached.
TEST(BareSession, AStartWhereAnotherProgramLeftAnAccessibilityBusWithoutItsSocketShowsItsPage) {
  Scratch scratch;
  PrivateDisplay display;
  setenv("DISPLAY", display.name().c_str(), 1);
  e2e::Process other({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                      "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                     bare_environment(scratch, display, "other"), session_variables);
  ASSERT_EQ(other.wait(), 0) << other.stderr_text();
  ASSERT_TRUE(fs::is_directory(scratch.root() / "other/at-spi"));
  fs::remove_all(scratch.root() / "other");

  const Start start =
      run_program(bare_environment(scratch, display, "cache"), scratch.root() / "probe");
  expect_shown_sandboxed(start);
  // GTK's accessibility bridge (GTK 4's own: "the accessibility bus"), WebKit's proxy of the bus
  // and the web process each find no bus.
  for (const auto& line : said_lines(start.errors))
    EXPECT_TRUE(line.find("connect to accessibility bus") != std::string::npos ||
                line.find("connect to the accessibility bus") != std::string::npos ||
                line.find("connect to bus") != std::string::npos ||
                line.find("connect to a11y bus") != std::string::npos)
        << line;
}

}  // namespace

int main(int argc, char** argv) {
  // The daemons the program's starts leave behind detach from it; as their subreaper this
  // process gets them, and ends them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
