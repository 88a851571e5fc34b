#include "linux/renderer.hpp"

#include <stdlib.h>

#include <system_error>

namespace casement::gtk {

bool avoid_dmabuf_renderer_on_nvidia(const std::filesystem::path& modules) {
  std::error_code unreadable;
  if (!std::filesystem::exists(modules / "nvidia", unreadable)) return false;
  // Not overwritten: a user who set it, even to "0" or to nothing, chose the renderer.
  constexpr const char* name = "WEBKIT_DISABLE_DMABUF_RENDERER";
  if (getenv(name)) return false;
  return setenv(name, "1", 0) == 0;
}

std::filesystem::path& kernel_modules_folder() {
  static std::filesystem::path folder = "/sys/module";
  return folder;
}

}  // namespace casement::gtk
