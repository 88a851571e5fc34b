#include "module.hpp"

namespace casement::modules {

std::unique_ptr<Plugin> make_image_module() {
  return std::make_unique<ScriptModule>("image", std::string_view());
}

}  // namespace casement::modules
