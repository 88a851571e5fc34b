#include "core/runtime.hpp"

#include <boost/url/parse.hpp>

#include "casement/app.hpp"
#include "casement/fatal.hpp"
#include "core/bridge/names.hpp"
#include "core/bridge/origin.hpp"
#include "core/thread.hpp"
#include "core/window_settings.hpp"

namespace casement {
namespace {

// The custom schemes every web view registers: the application's own and the bridge's.
constexpr std::string_view webview_schemes[] = {app_scheme, bridge::scheme};

}  // namespace

Runtime::Runtime(std::unique_ptr<Backend> backend, AppManifest manifest, RuntimeParts parts)
    : m_backend(std::move(backend)), m_manifest(std::move(manifest)), m_parts(std::move(parts)) {}

Runtime::~Runtime() = default;

Result<void> Runtime::build(App& app) {
  m_app = &app;
  if (!is_main_thread()) return Error{"the event loop must be created on the main thread"};
  std::optional<MenuModel> menu;
  if (m_parts.default_menu) menu = default_menu(m_manifest.package, m_manifest.config.bundle);
  if (auto r = m_backend->init(*this, {m_manifest.config.identifier}); !r) return r;
  if (menu) m_backend->install_menu(*menu);

  const auto settings_for = [this](std::string_view name) -> const boost::json::value& {
    static const boost::json::value no_settings;
    const auto it = m_manifest.config.plugins.find(std::string(name));
    return it != m_manifest.config.plugins.end() ? it->second : no_settings;
  };
  // The core services, each set up as it is registered.
  for (auto& service : m_parts.services) {
    m_plugins.add(std::move(service));
    if (auto r = m_plugins.set_up_pending(app, settings_for); !r) return r;
  }
  m_parts.services.clear();

  // Then the application's plug-ins, in the order they were added.
  for (auto& plugin : m_parts.plugins) m_plugins.add(std::move(plugin));
  m_parts.plugins.clear();
  if (auto r = m_plugins.set_up_pending(app, settings_for); !r) return r;

  m_dispatcher = std::make_unique<Dispatcher>(m_parts.invoke_key, m_manifest.access,
                                              frontend_base(m_manifest.config.build), m_plugins,
                                              m_parts.command_handler);
  return {};
}

WindowId Runtime::find_window(std::string_view label) const {
  for (const auto& [id, record] : m_windows)
    if (record.label == label) return id;
  return 0;
}

std::vector<PageScript> Runtime::page_scripts(std::string_view label) const {
  return assemble_page_scripts({m_parts.invoke_key, label, label,
                                m_manifest.config.security.freeze_prototype,
                                m_plugins.page_scripts()});
}

void Runtime::on_call(WindowId id, CommandCall call, Responder responder) {
  const auto it = m_windows.find(id);
  // The window is already gone, and with it the page that would read the answer.
  if (it == m_windows.end() || !m_dispatcher) return;
  const std::string& label = it->second.label;
  m_dispatcher->dispatch(std::move(call), CallSite{label, label, webview_schemes},
                         std::move(responder));
}

void Runtime::run() {
  m_backend->run_loop();
  m_exiting = true;
  // Clean-up: the windows that remain go with their web views.
  while (!m_windows.empty()) {
    const WindowId id = m_windows.begin()->first;
    m_windows.erase(m_windows.begin());
    m_backend->close_window(id);
  }
  if (m_failure) std::rethrow_exception(m_failure);
}

Result<void> Runtime::create_windows() {
  for (const WindowEntry& entry : m_manifest.config.windows) {
    if (!entry.create) continue;
    WindowSpec spec;
    spec.id = m_next_window++;
    spec.settings = resolve_window(entry, m_backend->primary_monitor());
    spec.icon = m_manifest.default_window_icon;
    spec.url = address_text(entry.url);
    spec.page_scripts = page_scripts(entry.label);
    spec.assets = m_manifest.assets;
    m_windows.emplace(spec.id, WindowRecord{entry.label, {}});
    if (auto r = m_backend->create_window(spec); !r) {
      m_windows.erase(spec.id);
      return r;
    }
  }
  return {};
}

void Runtime::on_ready() {
  auto r = create_windows();
  if (r && m_parts.setup) r = m_parts.setup(*m_app);
  if (!r)
    on_failure(std::make_exception_ptr(Unrecoverable("Failed to setup app: " + r.error().message)));
}

void Runtime::request_close(WindowId id) { on_close_requested(id); }

bool Runtime::listen(std::string_view label, WindowListener listener) {
  for (auto& [id, window] : m_windows) {
    if (window.label == label) {
      window.listeners.push_back(std::move(listener));
      return true;
    }
  }
  return false;
}

void Runtime::notify(WindowRecord& window, WindowEvent& event) {
  // A listener may add listeners; iterate over the ones present when the event arrived.
  const auto listeners = window.listeners;
  for (const auto& listener : listeners) listener(event);
}

void Runtime::on_close_requested(WindowId id) {
  auto it = m_windows.find(id);
  if (it == m_windows.end()) return;
  WindowEvent event{WindowEvent::Kind::close_requested};
  notify(it->second, event);
  if (!event.close_prevented()) m_backend->close_window(id);
}

void Runtime::on_window_destroyed(WindowId id) {
  auto it = m_windows.find(id);
  if (it == m_windows.end()) return;
  WindowEvent event{WindowEvent::Kind::destroyed};
  notify(it->second, event);
  m_windows.erase(it);
  if (m_windows.empty() && !m_exiting) request_exit();
}

bool Runtime::on_navigation(WindowId id, std::string_view address) {
  boost::system::result<boost::urls::url_view> parsed = boost::urls::parse_uri_reference(address);
  if (!parsed) return true;
  const auto it = m_windows.find(id);
  const std::string label = it == m_windows.end() ? std::string() : it->second.label;
  return m_plugins.all_of([&](Plugin& plugin) { return plugin.allow_navigation(label, *parsed); });
}

void Runtime::on_window_event(WindowId id, WindowEvent& event) {
  if (auto it = m_windows.find(id); it != m_windows.end()) notify(it->second, event);
}

// Ending the loop is all: run() then delivers the exit event and cleans up.
void Runtime::on_quit() { m_backend->quit_loop(); }

void Runtime::request_exit() { m_backend->quit_loop(); }

void Runtime::on_failure(std::exception_ptr failure) {
  if (!m_failure) m_failure = failure;
  m_backend->quit_loop();
}

}  // namespace casement
