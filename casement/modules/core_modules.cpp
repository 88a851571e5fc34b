#include "core_modules.hpp"

#include "module.hpp"

namespace casement {

std::vector<std::unique_ptr<Plugin>> core_modules() {
  using namespace modules;
  std::vector<std::unique_ptr<Plugin>> out;
  out.push_back(make_path_module());
  out.push_back(make_event_module());
  out.push_back(make_window_module());
  out.push_back(make_webview_module());
  out.push_back(make_app_module());
  out.push_back(make_resources_module());
  out.push_back(make_image_module());
  out.push_back(make_menu_module());
  out.push_back(std::make_unique<ScriptModule>("channel", std::string_view()));
  return out;
}

}  // namespace casement
