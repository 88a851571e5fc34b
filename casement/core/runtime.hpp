#pragma once

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "casement/builder.hpp"
#include "casement/command.hpp"
#include "casement/manifest.hpp"
#include "casement/plugin.hpp"
#include "core/assets/asset_server.hpp"
#include "core/backend.hpp"
#include "core/bridge/dispatcher.hpp"
#include "core/exchange_ledger.hpp"
#include "core/menu.hpp"
#include "core/plugin_registry.hpp"

namespace casement {

class App;

// What the builder hands over to the runtime.
struct RuntimeParts {
  std::string invoke_key;
  // The shell's core services, each set up as it is registered, before the plug-ins.
  std::vector<std::unique_ptr<Plugin>> services;
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandHandler command_handler;
  Builder::SetupHook setup;
  bool default_menu = true;
};

// The running application: manifest, plug-ins, window store; the core side of the backend.
class Runtime final : public BackendEvents {
 public:
  Runtime(std::unique_ptr<Backend> backend, AppManifest manifest, RuntimeParts parts);
  ~Runtime();

  // Builds the menu, creates the event loop, installs the menu, registers the core services and
  // sets up the plug-ins, in order.
  Result<void> build(App& app);
  // Runs the loop; after it ends cleans up and delivers the exit event. A failure raised in a
  // loop callback is raised again here.
  void run();

  const AppManifest& manifest() const { return m_manifest; }
  const std::string& invoke_key() const { return m_parts.invoke_key; }
  Backend& backend() { return *m_backend; }
  std::size_t window_count() const { return m_windows.size(); }

  bool listen(std::string_view label, WindowListener listener);
  std::vector<std::string> window_labels() const;
  std::optional<WindowState> window_state(std::string_view label);
  bool toggle_maximize(std::string_view label);
  bool evaluate(std::string_view label, const std::string& script);
  const std::vector<std::string>& arguments() const { return m_arguments; }

  // Asks a window to close, exactly as its close button does.
  void request_close(WindowId id);
  // The window labelled `label`, or 0.
  WindowId find_window(std::string_view label) const;
  // The scripts injected into every page of the web view of window `label`.
  std::vector<PageScript> page_scripts(std::string_view label) const;
  // The books of every request and message received from now on and of their answers. UI
  // thread.
  std::shared_ptr<const ExchangeLedger> keep_ledger();

  void on_ready() override;
  void on_close_requested(WindowId id) override;
  void on_quit() override;
  bool on_navigation(WindowId id, std::string_view address) override;
  std::optional<std::string> on_load_failed(WindowId id, const LoadFailure& failure) override;
  void on_window_event(WindowId id, WindowEvent& event) override;
  void on_window_destroyed(WindowId id) override;
  void on_scheme_request(WindowId id, std::string_view scheme, SchemeRequest request,
                         SchemeResponder respond) override;
  void on_script_message(WindowId id, bridge::ScriptMessage message,
                         bridge::MessageResponder respond) override;
  void on_failure(std::exception_ptr failure) override;

 private:
  struct WindowRecord {
    std::string label;
    std::vector<WindowListener> listeners;
    // The reader the built-in files name: the origin of the window's first address.
    std::string asset_origin;
    // The address of the built-in page shown when a page fails to load, if the entry names one.
    std::optional<std::string> load_failed_page;
  };

  void notify(WindowRecord& window, WindowEvent& event);
  const WindowRecord* window(WindowId id) const;
  bridge::CallRoute route(const WindowRecord& window);
  void serve_asset(std::string origin, SchemeRequest request, SchemeResponder respond);

  Result<void> create_windows();
  void request_exit();
  // Clean-up once the loop has ended: every window goes, its listeners told, then the exit
  // event reaches the plug-ins.
  void clean_up();

  std::unique_ptr<Backend> m_backend;
  AppManifest m_manifest;
  AssetServer m_assets;
  RuntimeParts m_parts;
  App* m_app = nullptr;
  PluginRegistry m_plugins;
  std::unique_ptr<Dispatcher> m_dispatcher;
  std::map<WindowId, WindowRecord> m_windows;
  std::vector<std::string> m_arguments;
  WindowId m_next_window = 1;
  std::exception_ptr m_failure;
  bool m_exiting = false;
  std::shared_ptr<ExchangeLedger> m_ledger;  // null unless asked for
};

}  // namespace casement
