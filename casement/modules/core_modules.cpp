#include "core_modules.hpp"

#include <string>
#include <string_view>

namespace casement {
namespace modules {
// The modules' page scripts, embedded at build time.
std::string_view script(std::string_view stem);
}  // namespace modules

namespace {

class CoreModule final : public Plugin {
 public:
  CoreModule(std::string name, std::string_view script)
      : m_name(std::move(name)), m_script(script) {}
  std::string_view name() const override { return m_name; }
  std::string page_script() const override { return std::string(m_script); }

 private:
  std::string m_name;
  std::string_view m_script;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> core_modules() {
  const std::pair<const char*, const char*> modules[] = {
      {"path", "path"},          {"event", "event_plugin"},
      {"window", "window_drag"}, {"webview", "webview_print"},
      {"app", nullptr},          {"resources", nullptr},
      {"image", nullptr},        {"menu", nullptr},
      {"channel", nullptr},
  };
  std::vector<std::unique_ptr<Plugin>> out;
  for (const auto& [name, script] : modules)
    out.push_back(
        std::make_unique<CoreModule>(name, script ? modules::script(script) : std::string_view()));
  return out;
}

}  // namespace casement
