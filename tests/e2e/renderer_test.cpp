#include <gtest/gtest.h>
#include <unistd.h>

#include <context.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver.hpp"
#include "harness.hpp"
#include "test_hook.hpp"

// WebKit's DMA-BUF renderer is turned off where NVIDIA's kernel module is loaded, before WebKit
// starts, so that the UI process and every web process run without it.
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* variable = "WEBKIT_DISABLE_DMABUF_RENDERER";
// Set in a child run of this program: the folder of kernel modules it looks in, and the value
// the variable should have in its processes ("unset" for none).
constexpr const char* modules_variable = "CASEMENT_TEST_KERNEL_MODULES";
constexpr const char* expected_variable = "CASEMENT_TEST_EXPECT_DMABUF";

// The value of `name` in the environment process `pid` was started with.
std::optional<std::string> started_with(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\0', at), text.size());
    const std::string entry = text.substr(at, end - at);
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    at = end + 1;
  }
  return std::nullopt;
}

// Whether the web view's GPU page shows WebKit rendering through DMA-BUF.
bool renders_through_dmabuf() {
  e2e::load("main", "webkit://gpu");
  const std::string shown = e2e::run("main", "return document.body.innerText;");
  EXPECT_NE(shown.find("Hardware Acceleration Information"), std::string::npos) << shown;
  return shown.find("\\nRenderer\\nDMABuf") != std::string::npos;
}

// Run by the test below in a child of its own, with the folder and the user's value it chose.
TEST(Renderer, TheProgramsProcessesRunAsTheCheckDecided) {
  const char* expected = std::getenv(expected_variable);
  if (!expected) GTEST_SKIP() << "run by Renderer.TheDmabufRendererIsOffWhereNvidiasModuleIsLoaded";
  const std::optional<std::string> value =
      std::string(expected) == "unset" ? std::nullopt : std::optional<std::string>(expected);
  const char* here = std::getenv(variable);
  EXPECT_EQ(here ? std::optional<std::string>(here) : std::nullopt, value) << "in the UI process";
  EXPECT_EQ(renders_through_dmabuf(), value != "1");
  std::vector<pid_t> pids;
  ASSERT_TRUE(e2e::wait_until([&] {
    return !(pids = e2e::descendants_named("WebKitWebProcess")).empty();
  })) << "no web process below this process";
  for (pid_t pid : pids) EXPECT_EQ(started_with(pid, variable), value) << "web process " << pid;
}

// Where the kernel lists NVIDIA's module, the renderer is off unless the user has set the
// variable, to anything; elsewhere nothing is set.
TEST(Renderer, TheDmabufRendererIsOffWhereNvidiasModuleIsLoadedUnlessTheUserChose) {
  const fs::path modules =
      fs::temp_directory_path() / ("renderer-modules-" + std::to_string(getpid()));
  fs::create_directories(modules / "with/nvidia");
  fs::create_directories(modules / "with/i915");
  fs::create_directories(modules / "without/i915");
  struct Case {
    const char* folder;
    std::optional<std::string> set_by_user;
    const char* expected;
  } cases[] = {
      {"with", std::nullopt, "1"},
      {"with", "0", "0"},
      {"without", std::nullopt, "unset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + ", set to " + c.set_by_user.value_or("nothing"));
    std::map<std::string, std::string> env{{modules_variable, (modules / c.folder).string()},
                                           {expected_variable, c.expected}};
    if (c.set_by_user) env[variable] = *c.set_by_user;
    e2e::Process child({fs::read_symlink("/proc/self/exe"),
                        "--gtest_filter=Renderer.TheProgramsProcessesRunAsTheCheckDecided"},
                       env, {variable});
    EXPECT_EQ(child.wait(60s), 0) << child.stderr_text();
  }
  fs::remove_all(modules);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* folder = std::getenv(modules_variable))
    casement::gtk::test_hook::set_kernel_modules_folder(folder);
  e2e::run_tests_in_app(argc, argv, quenmoor::generated_manifest(quenmoor::packed_assets()));
}
