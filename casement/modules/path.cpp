#include "module.hpp"

namespace casement::modules {

std::unique_ptr<Plugin> make_path_module() {
  return std::make_unique<ScriptModule>("path", script("path"));
}

}  // namespace casement::modules
