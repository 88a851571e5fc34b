#include "module.hpp"

namespace casement::modules {

std::unique_ptr<Plugin> make_webview_module() {
  return std::make_unique<ScriptModule>("webview", script("webview_print"));
}

}  // namespace casement::modules
