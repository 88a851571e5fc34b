#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <casement/app.hpp>
#include <casement/plugin.hpp>

namespace casement::modules {

class ResourceTable;

// The modules' page scripts, embedded at build time, by file stem ("event_plugin").
std::string_view script(std::string_view stem);

// A module that brings a page script and takes no command of its own.
class ScriptModule : public Plugin {
 public:
  ScriptModule(std::string name, std::string_view script)
      : m_name(std::move(name)), m_script(script) {}
  std::string_view name() const override { return m_name; }
  std::string page_script() const override { return std::string(m_script); }

 private:
  std::string m_name;
  std::string_view m_script;
};

// A module whose commands work on the application it was set up with.
class AppBoundModule : public Plugin {
 public:
  Result<void> setup(App& app, const boost::json::value& /*settings*/) override {
    m_app = &app;
    return {};
  }

 protected:
  App* m_app = nullptr;
};

// One factory per module, each in its own file.
std::unique_ptr<Plugin> make_path_module();
std::unique_ptr<Plugin> make_event_module();
std::unique_ptr<Plugin> make_window_module();
std::unique_ptr<Plugin> make_webview_module();
std::unique_ptr<Plugin> make_app_module();
// The resources, image and menu modules share one table of the objects pages hold.
std::unique_ptr<Plugin> make_resources_module(std::shared_ptr<ResourceTable> table);
std::unique_ptr<Plugin> make_image_module(std::shared_ptr<ResourceTable> table);
std::unique_ptr<Plugin> make_menu_module(std::shared_ptr<ResourceTable> table);

}  // namespace casement::modules
