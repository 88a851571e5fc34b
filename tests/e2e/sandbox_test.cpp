#include <gtest/gtest.h>
#include <unistd.h>

#include <context.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver.hpp"
#include "harness.hpp"
#include "http_server.hpp"

// The web processes run in WebKit's sandbox where the system allows it, and the shell says why
// where it does not.
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Why bubblewrap cannot make the sandbox's namespaces here, or nothing when it can: the test's
// own trial, independent of the shell's. WebKitGTK runs bubblewrap and its D-Bus proxy from
// their fixed places, whatever PATH says.
std::optional<std::string> why_no_sandbox() {
  if (!g_file_test("/usr/bin/xdg-dbus-proxy", G_FILE_TEST_IS_EXECUTABLE))
    return "/usr/bin/xdg-dbus-proxy cannot run";
  const char* bwrap = "/usr/bin/bwrap";
  if (!g_file_test(bwrap, G_FILE_TEST_IS_EXECUTABLE)) return "/usr/bin/bwrap is missing";
  const char* argv[] = {bwrap, "--ro-bind", "/", "/", "--unshare-all", bwrap, "--version", nullptr};
  gchar* err = nullptr;
  gint status = 0;
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, &err, &status, nullptr);
  std::optional<std::string> why;
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
    const std::string text = err ? err : "";
    why = "bwrap cannot create namespaces: " + text.substr(0, text.find('\n'));
  }
  g_free(err);
  return why;
}

// Whether the web processes run in the sandbox, once a page has loaded.
bool sandbox_enabled() {
#if GTK_MAJOR_VERSION >= 4
  // WebKitGTK 6.0 has no switch for it to report: the sandbox is bubblewrap above the process.
  return !e2e::descendants_named("bwrap").empty();
#else
  return e2e::on_ui([] {
    return webkit_web_context_get_sandbox_enabled(
               webkit_web_view_get_context(e2e::webview("main"))) != FALSE;
  });
#endif
}

TEST(Sandbox, PagesRunAndTheWebProcessSeesNoFileOfTheHomeFolder) {
  // With the sandbox or without it, a page of the test server loads and its scripts run.
  test_support::HttpServer server([](const test_support::HttpRequest&) {
    return test_support::HttpResponse{200, "text/html", {}, "<!doctype html><p>page</p>"};
  });
  e2e::load("main", server.url("/page"));
  EXPECT_EQ(e2e::run("main", "return document.querySelector('p').textContent;"), "\"page\"");

  if (const auto why = why_no_sandbox()) {
    EXPECT_FALSE(sandbox_enabled());
    GTEST_SKIP() << "the sandbox cannot run on this system (" << *why << ")";
  }
  ASSERT_TRUE(sandbox_enabled());

  const fs::path secret = fs::path(g_getenv("HOME")) / "sandbox-secret.txt";
  std::ofstream(secret) << "not for pages";
  ASSERT_TRUE(fs::exists(secret));

  std::vector<pid_t> pids;
  ASSERT_TRUE(e2e::wait_until([&] {
    return !(pids = e2e::descendants_named("WebKitWebProcess")).empty();
  })) << "no web process below this process";
  for (pid_t pid : pids) {
    const fs::path root = "/proc/" + std::to_string(pid) + "/root";
    // The control: looking through its root does find what the sandbox holds.
    EXPECT_TRUE(fs::exists(root / "usr/lib")) << root;
    EXPECT_FALSE(fs::exists(root / secret.relative_path())) << root / secret.relative_path();
  }
  fs::remove(secret);
}

// A mount of the process `pid`: what it shows, where, and with which options.
struct Mount {
  std::string id, parent, source, point, options;
};

// The mount that a path lookup of `path` by the process `pid` ends in. The lookup starts at the
// root and, at each folder it passes, steps onto the last mount made there. So a mount of a
// folder made after one of a folder inside it hides that one, and the inner mount, though listed,
// is out of reach.
std::optional<Mount> mount_reached(pid_t pid, const fs::path& path) {
  std::vector<Mount> mounts;
  std::ifstream table("/proc/" + std::to_string(pid) + "/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    Mount m;
    std::string device;
    fields >> m.id >> m.parent >> device >> m.source >> m.point >> m.options;
    mounts.push_back(m);
  }
  std::set<std::string> ids;
  for (const Mount& m : mounts) ids.insert(m.id);
  const Mount* at = nullptr;
  for (const Mount& m : mounts)
    if (m.point == "/" && !ids.contains(m.parent)) at = &m;
  if (!at) return std::nullopt;
  const auto step_onto = [&](const std::string& point) {
    for (bool stepped = true; stepped;) {
      stepped = false;
      for (const Mount& m : mounts)
        if (m.parent == at->id && m.point == point) at = &m, stepped = true;
    }
  };
  step_onto("/");
  fs::path walked = "/";
  for (const auto& part : path.relative_path()) step_onto((walked /= part).string());
  return *at;
}

// The web process reads the shaders that the shell's UI process has compiled, through a bind of
// Mesa's folder that nothing covers. Where XDG_CACHE_HOME is set, WebKit binds the whole of that
// folder into the web process, writable, over anything bound inside it; so the test runs itself
// again in a child with Mesa's folder of its own and no XDG_CACHE_HOME, and looks there.
TEST(Sandbox, TheWebProcessReadsTheShadersTheShellCompiledAndCannotChangeThem) {
  if (const auto why = why_no_sandbox()) GTEST_SKIP() << "no sandbox here (" << *why << ")";
  constexpr const char* in_child = "CASEMENT_TEST_SHADER_FOLDER";
  if (!g_getenv(in_child)) {
    const fs::path shaders =
        fs::temp_directory_path() / ("sandbox-test-shaders-" + std::to_string(getpid()));
    e2e::Process child({fs::read_symlink("/proc/self/exe"),
                        "--gtest_filter=Sandbox.TheWebProcessReadsTheShadersTheShellCompiled*"},
                       {{in_child, "1"}, {"MESA_SHADER_CACHE_DIR", shaders.string()}},
                       {"XDG_CACHE_HOME"});
    EXPECT_EQ(child.wait(60s), 0) << child.stderr_text();
    fs::remove_all(shaders);
    return;
  }
  test_support::HttpServer server([](const test_support::HttpRequest&) {
    return test_support::HttpResponse{200, "text/html", {}, "<!doctype html><p>page</p>"};
  });
  e2e::load("main", server.url("/page"));
  const std::string folder = std::string(g_getenv("MESA_SHADER_CACHE_DIR")) + "/mesa_shader_cache";
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<pid_t> pids;
  ASSERT_TRUE(e2e::wait_until([&] {
    return !(pids = e2e::descendants_named("WebKitWebProcess")).empty();
  })) << "no web process below this process";
  for (pid_t pid : pids) {
    // The folder itself, where Mesa looks for it, and read only: the kernel refuses the web
    // process any write there.
    const auto mount = mount_reached(pid, folder);
    ASSERT_TRUE(mount) << "no mounts in " << pid;
    EXPECT_EQ(mount->point, folder) << folder << " is not bound into the sandbox of " << pid;
    EXPECT_TRUE(folder.ends_with(mount->source)) << mount->source;
    EXPECT_TRUE(mount->options.starts_with("ro,") || mount->options == "ro") << mount->options;
  }
}

// This program again, running only the test above, with bubblewrap missing from PATH or a
// refusing one before it there, and, as root in a mount namespace of its own, with a refusing
// bubblewrap or an unusable D-Bus proxy bound where WebKit runs them. WebKitGTK runs
// /usr/bin/bwrap and /usr/bin/xdg-dbus-proxy whatever PATH says, so PATH changes nothing and
// nothing is said; where those cannot run, the shell says why, in one line, and its pages still
// run without the sandbox (GTK 4's program ends there instead: e2e_sandbox_refused).
TEST(Sandbox, WhereBubblewrapCannotRunTheShellSaysWhyOnceAndPagesStillRun) {
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string name = fs::path(self).filename();
  const fs::path bin = fs::temp_directory_path() / ("sandbox-test-bin-" + std::to_string(getpid()));
  fs::create_directories(bin / "empty");
  fs::create_directories(bin / "refusing");
  std::ofstream(bin / "refusing/bwrap")
      << "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\nexit 1\n";
  fs::permissions(bin / "refusing/bwrap", fs::perms::owner_all);
  std::ofstream(bin / "not-a-program");

  // The line the shell says, or none.
  struct Case {
    std::string path;   // PATH, or empty for the test's own
    std::string bound;  // what is bound over `over` in a mount namespace, or nothing
    std::string over;
    std::string line;
  };
  std::vector<Case> cases = {
      {(bin / "empty").string(), "", "", ""},
      {(bin / "refusing").string() + ":" + g_getenv("PATH"), "", "", ""},
  };
#if GTK_MAJOR_VERSION < 4
  if (geteuid() == 0) {
    cases.push_back({"", (bin / "refusing/bwrap").string(), "/usr/bin/bwrap",
                     "web content runs without a sandbox: bubblewrap cannot create namespaces "
                     "here (bwrap: No permissions to create a new namespace)"});
    cases.push_back({"", (bin / "not-a-program").string(), "/usr/bin/xdg-dbus-proxy",
                     "web content runs without a sandbox: xdg-dbus-proxy is not installed in "
                     "/usr/bin"});
  } else {
    std::cerr << "not root: no mount namespace to bind over /usr/bin in\n";
  }
#endif
  for (const auto& c : cases) {
    const std::string filter =
        "--gtest_filter=Sandbox.PagesRunAndTheWebProcessSeesNoFileOfTheHomeFolder";
    std::vector<std::string> argv = {self, filter};
    // The mount is the namespace's alone, and ends with it.
    const std::string bind_and_run = "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"";
    if (!c.bound.empty())
      argv.insert(argv.begin(),
                  {"/usr/bin/unshare", "-m", "/bin/sh", "-c", bind_and_run, c.bound, c.over});
    std::map<std::string, std::string> env;
    if (!c.path.empty()) env["PATH"] = c.path;
    const std::string what = c.bound.empty() ? "PATH=" + c.path : c.bound + " over " + c.over;
    e2e::Process child(argv, env);
    EXPECT_EQ(child.wait(60s), 0) << what << "\n" << child.stderr_text();
    std::istringstream err(child.stderr_text());
    std::vector<std::string> said;
    for (std::string line; std::getline(err, line);)
      if (line.find("sandbox") != std::string::npos) said.push_back(line);
    const auto expected = c.line.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{name + ": " + c.line};
    EXPECT_EQ(said, expected) << what;
  }
  fs::remove_all(bin);
}

}  // namespace

int main(int argc, char** argv) {
  e2e::run_tests_in_app(argc, argv, quenmoor::generated_manifest(quenmoor::packed_assets()));
}
