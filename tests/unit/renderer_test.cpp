/*
 * Runs avoid_dmabuf_renderer_on_nvidia on made-up module folders and checks its answer together
 * with what the environment holds afterwards. The variable belongs to the whole process, so each
 * case sets or clears it before the call. A last clear keeps it from reaching later tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "linux/renderer.hpp"

namespace casement::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* variable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Tells an unset variable (nullopt) from one set to empty text, which counts as a choice by the
// user.
std::optional<std::string> value() {
  const char* v = getenv(variable);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(DmabufRenderer, IsTurnedOffOnlyWhereNvidiasModuleIsLoadedAndTheUserChoseNothing) {
  const fs::path root = fs::temp_directory_path() / ("renderer-test-" + std::to_string(getpid()));
  fs::create_directories(root / "with/nvidia");
  fs::create_directories(root / "with/i915");
  // A folder whose name merely starts with nvidia must not pass for the module.
  fs::create_directories(root / "without/nvidia_drm_not_it");
  fs::create_directories(root / "without/i915");

  struct Case {
    const char* modules;
    std::optional<std::string> set_by_user;
    bool turned_off;
    std::optional<std::string> after;
  } cases[] = {
      {"with", std::nullopt, true, "1"},
      {"with", "0", false, "0"},
      {"with", "", false, ""},
      {"with", "1", false, "1"},
      {"without", std::nullopt, false, std::nullopt},
      {"without", "0", false, "0"},
      {"no-such-folder", std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.modules) + ", set to " + c.set_by_user.value_or("nothing"));
    if (c.set_by_user) {
      // The 1 overwrites what the previous case left.
      setenv(variable, c.set_by_user->c_str(), 1);
    } else {
      unsetenv(variable);
    }
    EXPECT_EQ(avoid_dmabuf_renderer_on_nvidia(root / c.modules), c.turned_off);
    EXPECT_EQ(value(), c.after);
  }
  unsetenv(variable);
  fs::remove_all(root);
}

}  // namespace
}  // namespace casement::gtk
