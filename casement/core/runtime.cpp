/*
 * Runs the application between the backend, the plug-ins and the page bridge. build() starts the
 * backend, registers services and plug-ins and creates the dispatcher; run() then stays in the
 * loop until it is told to quit, cleans up and raises a stored failure. Backend callbacks look up
 * their window by id in m_windows, the store that the event, request and close paths share.
 * Windows enter it in create_windows and leave it in on_window_destroyed or clean_up. The store
 * has no lock, so the functions here that use it belong on the UI thread.
 */
#include "core/runtime.hpp"

#include <boost/url/parse.hpp>

#include "casement/app.hpp"
#include "casement/async.hpp"
#include "casement/fatal.hpp"
#include "core/assets/asset_server.hpp"
#include "core/bridge/names.hpp"
#include "core/bridge/origin.hpp"
#include "core/load_failure.hpp"
#include "core/thread.hpp"
#include "core/ui_thread.hpp"
#include "core/window_settings.hpp"

namespace casement {
namespace {

// The custom schemes every web view registers: the application's own and the bridge's. Only
// the built-in files are shared across origins, and answered from their address alone; the
// bridge reads the whole request.
constexpr CustomScheme webview_schemes[] = {{app_scheme, true, true},
                                            {bridge::scheme, false, false}};
constexpr std::string_view webview_scheme_names[] = {app_scheme, bridge::scheme};

// The static lives until the process ends, so the reference stays valid for a manifest without
// assets.
const AssetStore& no_files() {
  static const AssetStore none{};
  return none;
}

}  // namespace

// m_assets is built from the member m_manifest, as the parameter has been moved from by then; this
// relies on m_manifest being declared before m_assets.
Runtime::Runtime(std::unique_ptr<Backend> backend, AppManifest manifest, RuntimeParts parts)
    : m_backend(std::move(backend)),
      m_manifest(std::move(manifest)),
      m_assets(m_manifest.assets ? *m_manifest.assets : no_files()),
      m_parts(std::move(parts)) {}

// Members are destroyed in reverse order of declaration: the dispatcher goes before the plug-in
// registry it was built with, and the backend goes last.
Runtime::~Runtime() = default;

Result<void> Runtime::build(App& app) {
  m_app = &app;
  if (!is_main_thread()) return Error{"the event loop must be created on the main thread"};
  std::optional<MenuModel> menu;
  if (m_parts.default_menu) menu = default_menu(m_manifest.package, m_manifest.config.bundle);
  const BackendSettings settings{m_manifest.config.identifier, m_manifest.config.product_name};
  if (auto r = m_backend->init(*this, settings); !r) return r;
  if (menu) m_backend->install_menu(*menu);
  // Kept as shared state for the services; the program itself reads none of them.
  m_arguments = m_backend->command_line();

  // Returns a reference, so a plug-in without an entry gets the static null value rather than a
  // temporary that would dangle.
  const auto settings_for = [this](std::string_view name) -> const boost::json::value& {
    static const boost::json::value no_settings;
    const auto it = m_manifest.config.plugins.find(std::string(name));
    return it != m_manifest.config.plugins.end() ? it->second : no_settings;
  };
  // The core services, each set up as it is registered.
  for (auto& service : m_parts.services) {
    m_plugins.add(std::move(service));
    // Earlier services are already marked as set up, so each pass reaches just the one added
    // above. A failure leaves the later services unregistered.
    if (auto r = m_plugins.set_up_pending(app, settings_for); !r) return r;
  }
  m_parts.services.clear();

  // Then the application's plug-ins, in the order they were added.
  for (auto& plugin : m_parts.plugins) m_plugins.add(std::move(plugin));
  m_parts.plugins.clear();
  if (auto r = m_plugins.set_up_pending(app, settings_for); !r) return r;

  // Created last: until it exists, on_scheme_request answers bridge calls with a failure and
  // on_script_message drops its messages.
  m_dispatcher = std::make_unique<Dispatcher>(m_parts.invoke_key, m_manifest.access,
                                              frontend_base(m_manifest.config.build), m_plugins,
                                              m_parts.command_handler);
  return {};
}

WindowId Runtime::find_window(std::string_view label) const {
  require_ui_thread();
  // Identifiers start at 1, which leaves 0 free to mean that no window has the label.
  for (const auto& [id, record] : m_windows)
    if (record.label == label) return id;
  return 0;
}

std::vector<std::string> Runtime::window_labels() const {
  require_ui_thread();
  std::vector<std::string> labels;
  for (const auto& [id, record] : m_windows) labels.push_back(record.label);
  return labels;
}

std::optional<WindowState> Runtime::window_state(std::string_view label) {
  const WindowId id = find_window(label);
  if (id == 0) return std::nullopt;
  auto state = m_backend->window_state(id);
  if (state) state->label = label;
  return state;
}

bool Runtime::toggle_maximize(std::string_view label) {
  const WindowId id = find_window(label);
  // The result tells whether the window exists, not what the backend made of the request.
  if (id != 0) m_backend->toggle_maximize(id);
  return id != 0;
}

bool Runtime::evaluate(std::string_view label, const std::string& script) {
  const WindowId id = find_window(label);
  if (id != 0) m_backend->evaluate(id, fill_page_names(script));
  return id != 0;
}

// The pointer holds until that window's record is erased; adding or removing other windows does
// not move a map's entries.
const Runtime::WindowRecord* Runtime::window(WindowId id) const {
  const auto it = m_windows.find(id);
  return it != m_windows.end() ? &it->second : nullptr;
}

std::vector<PageScript> Runtime::page_scripts(std::string_view label) const {
  return assemble_page_scripts({m_parts.invoke_key, label, label,
                                m_manifest.config.security.freeze_prototype,
                                m_plugins.page_scripts()});
}

bridge::CallRoute Runtime::route(const WindowRecord& window) {
  return {
      *m_dispatcher, CallSite{window.label, window.label, webview_scheme_names},
      [backend = m_backend.get()](std::function<void()> task) { backend->post(std::move(task)); }};
}

void Runtime::serve_asset(std::string origin, SchemeRequest request, SchemeResponder respond) {
  AssetRequest asset{std::move(request.uri), std::move(origin)};
  // A quick answer is given before this function returns, so a caller may see its responder run at
  // once.
  if (auto response = m_assets.quick_answer(asset)) {
    respond(std::move(*response));
    return;
  }
  // Decompressing a larger file is work for the pool; the answer goes back to the UI thread.
  spawn([this, asset = std::move(asset), respond = std::move(respond)]() mutable {
    // This runs on a pool thread, so the responder is only carried along here and called inside
    // the posted task.
    auto response = m_assets.handle(asset);
    m_backend->post([respond = std::move(respond), response = std::move(response)]() mutable {
      respond(std::move(response));
    });
  });
}

std::shared_ptr<const ExchangeLedger> Runtime::keep_ledger() {
  require_ui_thread();
  // Later calls share the first ledger, so its counts are never reset.
  if (!m_ledger) m_ledger = std::make_shared<ExchangeLedger>();
  return m_ledger;
}

void Runtime::on_scheme_request(WindowId id, std::string_view scheme, SchemeRequest request,
                                SchemeResponder respond) {
  require_ui_thread();
  // The responder is wrapped before the branches below, so a refused request is booked as well as
  // a served one.
  if (m_ledger)
    respond = m_ledger->track(scheme == app_scheme ? Exchange::file : Exchange::bridge_request,
                              std::move(respond));
  const WindowRecord* record = window(id);
  if (scheme == app_scheme) {
    // A request that no view of ours made (a worker's, say) names no page as its reader.
    serve_asset(record ? record->asset_origin : "null", std::move(request), std::move(respond));
  } else if (scheme == bridge::scheme && record && m_dispatcher) {
    bridge::exchange_scheme_request(std::move(request), route(*record), std::move(respond));
  } else {
    // The pointer refers into request.headers, which is still intact because this branch moves
    // nothing out of the request.
    const std::string* origin = find_header(request.headers, "Origin");
    respond(bridge::scheme_failure("the web view has no command bridge", origin));
  }
}

void Runtime::on_script_message(WindowId id, bridge::ScriptMessage message,
                                bridge::MessageResponder respond) {
  require_ui_thread();
  // The window is already gone, and with it the page that would read the answer.
  const WindowRecord* record = window(id);
  // No answer is sent here, and the ledger is reached only afterwards, so a dropped message leaves
  // no open entry in it.
  if (!record || !m_dispatcher) return;
  if (m_ledger) respond = m_ledger->track(Exchange::bridge_message, std::move(respond));
  bridge::exchange_script_message(std::move(message), route(*record), std::move(respond));
}

void Runtime::run() {
  m_backend->run_loop();
  // Clean-up comes before the rethrow, so windows and plug-ins hear of the exit even when a
  // callback failed.
  clean_up();
  if (m_failure) std::rethrow_exception(m_failure);
}

void Runtime::clean_up() {
  require_ui_thread();
  // While this is set, on_window_destroyed asks for no further exit when the last record goes.
  m_exiting = true;
  // Takes the first record afresh each time, since listeners run in between and the loop erases as
  // it goes.
  while (!m_windows.empty()) {
    const auto it = m_windows.begin();
    WindowEvent event{WindowEvent::Kind::destroyed};
    notify(it->second, event);
    const WindowId id = it->first;
    // Erased before the backend closes the window: a destroyed report that follows finds no
    // record, so the listeners are not told twice.
    m_windows.erase(it);
    m_backend->close_window(id);
  }
  m_plugins.for_each([](Plugin& plugin) { plugin.on_exit(); });
}

Result<void> Runtime::create_windows() {
  for (const WindowEntry& entry : m_manifest.config.windows) {
    if (!entry.create) continue;
    WindowSpec spec;
    // Skipped entries use up no identifier: of three entries with the second not created, the
    // others get 1 and 2. A failed creation's number is not reused.
    spec.id = m_next_window++;
    spec.label = entry.label;
    spec.settings = resolve_window(entry, m_backend->primary_monitor());
    spec.icon = m_manifest.default_window_icon;
    spec.url = address_text(entry.url);
    spec.page_scripts = page_scripts(entry.label);
    spec.schemes.assign(std::begin(webview_schemes), std::end(webview_schemes));
    std::optional<std::string> load_failed_page;
    if (entry.load_failed_page)
      load_failed_page = load_failed_page_address(*entry.load_failed_page);
    // The record is stored first so that callbacks raised during creation can find the window; a
    // failure takes it out again.
    m_windows.emplace(
        spec.id,
        WindowRecord{entry.label, {}, web_view_origin(spec.url), std::move(load_failed_page)});
    if (auto r = m_backend->create_window(spec); !r) {
      m_windows.erase(spec.id);
      return r;
    }
  }
  return {};
}

void Runtime::on_ready() {
  require_ui_thread();
  auto r = create_windows();
  // The setup hook runs only once all configured windows exist. Its error and a window's error end
  // the same way, stored by on_failure and raised again by run().
  if (r && m_parts.setup) r = m_parts.setup(*m_app);
  if (!r)
    on_failure(std::make_exception_ptr(Unrecoverable("Failed to setup app: " + r.error().message)));
}

void Runtime::request_close(WindowId id) { on_close_requested(id); }

bool Runtime::listen(std::string_view label, WindowListener listener) {
  require_ui_thread();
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
  // The listeners share one event object, through which on_close_requested afterwards learns
  // whether the close was prevented.
  for (const auto& listener : listeners) listener(event);
}

void Runtime::on_close_requested(WindowId id) {
  require_ui_thread();
  auto it = m_windows.find(id);
  if (it == m_windows.end()) return;
  WindowEvent event{WindowEvent::Kind::close_requested};
  notify(it->second, event);
  // The record stays in the store here, so the window can still be found until on_window_destroyed
  // removes it.
  if (!event.close_prevented()) m_backend->close_window(id);
}

void Runtime::on_window_destroyed(WindowId id) {
  require_ui_thread();
  auto it = m_windows.find(id);
  if (it == m_windows.end()) return;
  WindowEvent event{WindowEvent::Kind::destroyed};
  // Listeners are told while the record is still stored, so a lookup by label from inside one
  // still succeeds.
  notify(it->second, event);
  m_windows.erase(it);
  if (m_windows.empty() && !m_exiting) request_exit();
}

bool Runtime::on_navigation(WindowId id, std::string_view address) {
  require_ui_thread();
  // The parsed view points into the characters of `address`, so a plug-in may use it only during
  // the call.
  boost::system::result<boost::urls::url_view> parsed = boost::urls::parse_uri_reference(address);
  if (!parsed) return true;
  const WindowRecord* record = window(id);
  const std::string label = record ? record->label : std::string();
  // The first refusal ends the poll. The registry's lock is held throughout, so allow_navigation
  // must not call back into the registry.
  return m_plugins.all_of([&](Plugin& plugin) { return plugin.allow_navigation(label, *parsed); });
}

std::optional<std::string> Runtime::on_load_failed(WindowId id, const LoadFailure& failure) {
  require_ui_thread();
  const WindowRecord* record = window(id);
  if (!record || !record->load_failed_page) return std::nullopt;
  return load_failed_address(*record->load_failed_page, failure);
}

void Runtime::on_window_event(WindowId id, WindowEvent& event) {
  require_ui_thread();
  if (auto it = m_windows.find(id); it != m_windows.end()) notify(it->second, event);
}

// Ending the loop is all: run() then cleans up and delivers the exit event.
void Runtime::on_quit() {
  require_ui_thread();
  m_backend->quit_loop();
}

void Runtime::request_exit() { m_backend->quit_loop(); }

void Runtime::on_failure(std::exception_ptr failure) {
  require_ui_thread();
  // The first failure is kept for run() to raise; later ones only ask the loop to quit again.
  if (!m_failure) m_failure = failure;
  m_backend->quit_loop();
}

}  // namespace casement
