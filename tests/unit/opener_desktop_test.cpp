#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_uri.hpp"
#include "opener/open_external.hpp"

namespace opener {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FileUri, IsThePathPercentEncodedWithIllFormedUtf8Replaced) {
  const std::string fffd = "%EF%BF%BD";
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/notes.txt", "file:///tmp/notes.txt"},
      {"/tmp/a b/\xC3\xBC.txt", "file:///tmp/a%20b/%C3%BC.txt"},
      {"/x/100%", "file:///x/100%25"},
      {"/x/a#b?c", "file:///x/a%23b%3Fc"},
      {"/x/;=@:!$&'()*+,~-_.", "file:///x/;=@:!$&'()*+,~-_."},
      {"/x/\xF0\x9F\x98\x80", "file:///x/%F0%9F%98%80"},
      {"/x/\xFF\xFE", "file:///x/" + fffd + fffd},
      {"/x/\xE2\x82", "file:///x/" + fffd},                    // cut short: one replacement
      {"/x/\xE2\x82/y", "file:///x/" + fffd + "/y"},           // and what follows is kept
      {"/x/\xED\xA0\x80", "file:///x/" + fffd + fffd + fffd},  // a surrogate's bytes
      {"/x/\xC0\xAF", "file:///x/" + fffd + fffd},             // an overlong "/"
      {"/x/\xF4\x90\x80\x80", "file:///x/" + fffd + fffd + fffd + fffd},  // above U+10FFFF
  };
  for (const auto& [path, uri] : cases) EXPECT_EQ(file_uri(path), uri) << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The processes whose parent is this one: ended ones not yet waited for (zombies) included.
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: the command name may hold spaces, so read after its ")".
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid()) out.push_back(std::stoi(name));
  }
  return out;
}

// Fake desktop programs first on PATH, each writing what it saw to a report file.
class SystemOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("opener-desktop-" + std::to_string(getpid()));
    fs::create_directories(m_dir / "bin");
    m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((m_dir / "bin").string() + ":" + m_path).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", m_path.c_str(), 1);
    fs::remove_all(m_dir);
  }
  void program(const std::string& name, const std::string& body) {
    const fs::path file = m_dir / "bin" / name;
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
  }
  fs::path report() const { return m_dir / "report"; }

  fs::path m_dir;
  std::string m_path;
};

TEST_F(SystemOpener, OpensWithTheDefaultHandlerFullyDetached) {
  // A descriptor this program leaves open across exec: the handler must not inherit it.
  const int leak = open("/dev/null", O_RDONLY);
  ASSERT_GE(leak, 3);
  const fs::path release = m_dir / "release";
  ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
  program(
      "xdg-open",
      // Read before any redirection, which would change what the descriptors are.
      "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | tr '\\n' ' ')\n"
      "leaked=no; [ -e /proc/$$/fd/" +
          std::to_string(leak) +
          " ] && leaked=yes\n"
          "stat=$(cat /proc/$$/stat)\n"
          "out=" +
          (m_dir / "facts").string() +
          "\n"
          "printf 'args=%s\\n' \"$#:$1\" > \"$out.tmp\"\n"
          "printf 'pid=%s\\nstat=%s\\nstreams=%s\\nleaked=%s\\n' $$ \"${stat#*) }\" \"$streams\" "
          "$leaked >> \"$out.tmp\"\n"
          "mv \"$out.tmp\" \"$out\"\n"
          // Still running when the opener has long answered: it waits to be released.
          "read line < " +
          release.string() + "\n");

  auto opened = std::async(std::launch::async,
                           [] { return system_opener()->open("https://example.org/a b"); });
  ASSERT_EQ(opened.wait_for(20s), std::future_status::ready) << "the opener waited for xdg-open";
  const auto result = opened.get();
  EXPECT_TRUE(result) << result.error().message;
  ASSERT_TRUE(wait_for_file(m_dir / "facts"));
  close(leak);
  std::ofstream(release) << "go\n";

  std::map<std::string, std::string> facts;
  std::istringstream lines(read_file(m_dir / "facts"));
  for (std::string line; std::getline(lines, line);)
    facts[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  // After the command name: state, parent, process group, session.
  std::istringstream stat(facts["stat"]);
  std::string state, parent, group, session;
  stat >> state >> parent >> group >> session;
  EXPECT_EQ(facts["args"], "1:https://example.org/a b");  // one argument, the target as it is
  EXPECT_EQ(session, facts["pid"]) << "not the leader of a session of its own";
  EXPECT_NE(parent, std::to_string(getpid()));
  EXPECT_EQ(facts["streams"], "/dev/null /dev/null /dev/null ");
  EXPECT_EQ(facts["leaked"], "no");
  // The go-between child has been waited for: nothing of ours is left, not even a zombie.
  EXPECT_EQ(children(), std::vector<pid_t>{});
}

TEST_F(SystemOpener, AProgramThatCannotBeStartedIsTheSystemsError) {
  setenv("PATH", (m_dir / "bin").c_str(), 1);
  const auto opened = system_opener()->open("https://example.org/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "No such file or directory");
  const auto launched = system_opener()->open_with("https://example.org/", "firefox");
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message, "No such file or directory");

  program("xdg-open", "exit 0\n");
  fs::permissions(m_dir / "bin" / "xdg-open", fs::perms::owner_read);
  EXPECT_EQ(system_opener()->open("https://example.org/").error().message,
            "No such file or directory");
  EXPECT_EQ(children(), std::vector<pid_t>{});
}

TEST_F(SystemOpener, LaunchesANamedApplicationAndWaitsForItsLauncher) {
  // The report is written late: the opener has answered only after the launcher ended.
  program("gtk-launch",
          "sleep 0.2\n"
          "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
          "printf '%s\\n' \"$@\" \"$streams\" > " +
              report().string() +
              "\n"
              "[ \"$3\" = 'sig' ] && kill -TERM $$\n"
              "exit \"$(printf '%s' \"$2\" | tr -dc 0-9)\"\n");
  struct Case {
    std::string app, target, expected;
  } cases[] = {
      {"app0", "https://example.org/", ""},
      {"my app3", "https://example.org/a b",
       "Launcher gtk-launch -- 'my app3' 'https://example.org/a b' failed with exit status 3"},
      {"-7", "/tmp/it's", "Launcher gtk-launch -- -7 '/tmp/it'\\''s' failed with exit status 7"},
      {"app", "sig", "Launcher gtk-launch -- app sig failed with signal 15"},
  };
  for (const Case& c : cases) {
    fs::remove(report());
    const auto launched = system_opener()->open_with(c.target, c.app);
    EXPECT_EQ(launched ? "" : launched.error().message, c.expected) << c.app;
    ASSERT_TRUE(fs::exists(report())) << c.app;
    EXPECT_EQ(read_file(report()),
              "--\n" + c.app + "\n" + c.target + "\n/dev/null\n/dev/null\n/dev/null\n")
        << c.app;
  }
  EXPECT_EQ(children(), std::vector<pid_t>{});
}

TEST_F(SystemOpener, LaunchesWithGtk4sLauncherWhereOnlyThatIsInstalled) {
  setenv("PATH", (m_dir / "bin").c_str(), 1);
  program("gtk4-launch", "printf '%s\\n' \"$@\" > " + report().string() + "\nexit 2\n");
  const auto launched = system_opener()->open_with("https://example.org/", "app");
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message,
            "Launcher gtk4-launch -- app https://example.org/ failed with exit status 2");
  EXPECT_EQ(read_file(report()), "--\napp\nhttps://example.org/\n");
  // Where both are, GTK 3's is the one run, as before.
  program("gtk-launch", "exit 0\n");
  EXPECT_TRUE(system_opener()->open_with("https://example.org/", "app"));
  EXPECT_EQ(children(), std::vector<pid_t>{});
}

// The desktop's own programs where they are installed, kept from any desktop session (no display,
// no session bus), so that neither finds anything to open.
TEST_F(SystemOpener, TheDesktopsOwnProgramsReportFailureOrEndByThemselves) {
  std::map<std::string, std::string> saved;
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP",
        "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
    if (const char* value = std::getenv(name)) {
      saved[name] = value;
      unsetenv(name);
    }
  if (access("/usr/bin/gtk-launch", X_OK) == 0) {
    const auto launched = system_opener()->open_with("https://example.org/", "quenmoor-test-app");
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().message,
              "Launcher gtk-launch -- quenmoor-test-app https://example.org/ failed with exit "
              "status 1");
  }
  if (access("/usr/bin/xdg-open", X_OK) == 0) {
    const auto opened = system_opener()->open("/nonexistent/quenmoor-opener-test");
    EXPECT_TRUE(opened) << opened.error().message;
  }
  EXPECT_EQ(children(), std::vector<pid_t>{});
}

}  // namespace
}  // namespace opener
