#include "module.hpp"

namespace casement::modules {

std::unique_ptr<Plugin> make_window_module() {
  return std::make_unique<ScriptModule>("window", script("window_drag"));
}

}  // namespace casement::modules
