#include "module.hpp"

namespace casement::modules {

std::unique_ptr<Plugin> make_event_module() {
  return std::make_unique<ScriptModule>("event", script("event_plugin"));
}

}  // namespace casement::modules
