#include "module.hpp"

namespace casement::modules {

std::unique_ptr<Plugin> make_menu_module() {
  return std::make_unique<ScriptModule>("menu", std::string_view());
}

}  // namespace casement::modules
