#include "modules/core_modules.hpp"

#include <string>

#include "core/bridge/page_scripts.hpp"

namespace casement {
namespace {

class CoreModule final : public Plugin {
 public:
  CoreModule(std::string name, std::string script)
      : m_name(std::move(name)), m_script(std::move(script)) {}
  std::string_view name() const override { return m_name; }
  std::string page_script() const override { return m_script; }

 private:
  std::string m_name;
  std::string m_script;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> core_modules() {
  const std::pair<const char*, const char*> modules[] = {
      {"path", "path"},          {"event", "event_plugin"},
      {"window", "window_drag"}, {"webview", "webview_print"},
      {"app", nullptr},          {"resources", nullptr},
      {"image", nullptr},        {"menu", nullptr},
  };
  std::vector<std::unique_ptr<Plugin>> out;
  for (const auto& [name, script] : modules)
    out.push_back(std::make_unique<CoreModule>(name, script ? casement::page_script(script) : ""));
  return out;
}

std::unique_ptr<Plugin> channel_module() { return std::make_unique<CoreModule>("channel", ""); }

}  // namespace casement
