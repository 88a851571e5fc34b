#include "module.hpp"

namespace casement::modules {

std::unique_ptr<Plugin> make_app_module() {
  return std::make_unique<ScriptModule>("app", std::string_view());
}

}  // namespace casement::modules
