#include "module.hpp"

namespace casement::modules {

std::unique_ptr<Plugin> make_resources_module() {
  return std::make_unique<ScriptModule>("resources", std::string_view());
}

}  // namespace casement::modules
