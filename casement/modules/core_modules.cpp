/*
 * Builds the built-in plug-ins as new objects owned by the caller; the order of the push_back
 * calls is the order returned.
 */
#include "core_modules.hpp"

#include "module.hpp"
#include "resource_table.hpp"

namespace casement {

std::vector<std::unique_ptr<Plugin>> core_modules() {
  using namespace modules;
  std::vector<std::unique_ptr<Plugin>> out;
  out.push_back(make_path_module());
  out.push_back(make_event_module());
  out.push_back(make_window_module());
  out.push_back(make_webview_module());
  out.push_back(make_app_module());
  // Three modules share this one table, which lives until its last holder lets go.
  auto resources = std::make_shared<ResourceTable>();
  out.push_back(make_resources_module(resources));
  out.push_back(make_image_module(resources));
  out.push_back(make_menu_module(resources));
  out.push_back(std::make_unique<ScriptModule>("channel", std::string_view()));
  return out;
}

}  // namespace casement
