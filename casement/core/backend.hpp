#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "casement/command.hpp"
#include "casement/manifest.hpp"
#include "casement/result.hpp"
#include "casement/window.hpp"
#include "casement/window_event.hpp"
#include "core/bridge/exchange.hpp"
#include "core/bridge/page_scripts.hpp"
#include "core/menu.hpp"
#include "core/placement.hpp"
#include "core/scheme.hpp"

// The seam between the platform-neutral core and one platform backend. The core decides; the
// backend only does the platform part. Everything here runs on the UI thread except post(),
// which is the one way back to it.
namespace casement {

using WindowId = std::uint64_t;

// The settings the backend applies to one window and its web view, resolved from the window's
// entry. Lengths are logical pixels.
struct WindowSettings {
  std::string title;
  LogicalRect rect;  // client area; x and y apply only when `positioned`
  bool positioned = false;
  // Size limits of the client area; an unbounded maximum is infinite.
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool decorations = true;
  bool closable = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool focusable = true;
  bool focus = true;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  // The web view.
  bool drag_drop = true;
  bool javascript = true;
  std::optional<std::string> user_agent;
  bool incognito = false;
  std::optional<std::filesystem::path> data_directory;
};

// What the backend builds for one window.
struct WindowSpec {
  WindowId id = 0;
  std::string label;
  WindowSettings settings;
  RgbaImage icon;
  std::string url;                       // the first address the web view loads
  std::vector<PageScript> page_scripts;  // injected at document start, top frame, in order
  std::vector<CustomScheme> schemes;     // registered on its web view, answered by the core
};

// Settings the backend needs before any window exists.
struct BackendSettings {
  // Names the per-user data and cache folders of the web views, and the application to the
  // desktop: its windows are grouped under the desktop entry of this name.
  std::string app_identifier;
  // The name the desktop shows for the application.
  std::string app_name;
};

// A load of a window's top page that failed; a cancelled one (replaced by another navigation,
// or stopped by a policy or a download) is no failure.
struct LoadFailure {
  std::string address;  // the address that failed to load
  std::string reason;   // the platform's message, for a person
  std::string code;     // a stable code where the platform gives one ("tls", ...), else empty
};

// What the backend reports to the core, on the UI thread.
class BackendEvents {
 public:
  // The loop is running and the application has finished launching.
  virtual void on_ready() = 0;
  // The window manager (or the user) asked the window to close; it stays until the core says.
  virtual void on_close_requested(WindowId id) = 0;
  // The user quit the application (the termination path): no close request is raised.
  virtual void on_quit() = 0;
  // Whether a web view of the window may navigate to `address` (any frame, any cause).
  virtual bool on_navigation(WindowId id, std::string_view address) = 0;
  // The window's top page failed to load. Answers the address the web view shows instead, or
  // nothing: then it shows no error page and does not retry.
  virtual std::optional<std::string> on_load_failed(WindowId id, const LoadFailure& failure) = 0;
  // Drags and other window events for the window's listeners.
  virtual void on_window_event(WindowId id, WindowEvent& event) = 0;
  // The native window is gone.
  virtual void on_window_destroyed(WindowId id) = 0;
  // A request to one of the custom schemes of a window's web view (`id` 0 when no window of
  // ours made it). `respond` takes the one response, on the UI thread; a request whose call is
  // given up never reaches it.
  virtual void on_scheme_request(WindowId id, std::string_view scheme, SchemeRequest request,
                                 SchemeResponder respond) = 0;
  // A page of the window's web view posted a text to the bridge's script message handler.
  // `respond` takes the one answer, on the UI thread, and hands it to the page that posted the
  // message, if that page is still shown; a message whose call is given up never reaches it.
  virtual void on_script_message(WindowId id, bridge::ScriptMessage message,
                                 bridge::MessageResponder respond) = 0;
  // A callback failed; the loop must stop and the failure be raised again on the main thread.
  virtual void on_failure(std::exception_ptr failure) = 0;

 protected:
  ~BackendEvents() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Connects to the display and creates the event loop on the calling thread.
  virtual Result<void> init(BackendEvents& events, const BackendSettings& settings) = 0;
  virtual MonitorInfo primary_monitor() = 0;
  // Takes the application's menu bar; every window created afterwards shows it.
  virtual void install_menu(const MenuModel& menu) = 0;
  // Creates a window with its web view, placed before it is shown.
  virtual Result<void> create_window(const WindowSpec& spec) = 0;
  // Destroys a window; on_window_destroyed follows.
  virtual void close_window(WindowId id) = 0;
  // Runs the loop until quit_loop().
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;
  // Runs `task` on the UI thread, always later (never inline). Any thread.
  virtual void post(std::function<void()> task) = 0;

  // A window as it is now (its label left for the core), or nothing when it is gone.
  virtual std::optional<WindowState> window_state(WindowId id) = 0;
  virtual void toggle_maximize(WindowId id) = 0;
  // Runs `script` in the page the window's web view shows now.
  virtual void evaluate(WindowId id, const std::string& script) = 0;
  // The displays in the desktop's order, the primary one's index, the pointer's position.
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<std::size_t> primary_monitor_index() = 0;
  virtual PhysicalPosition cursor_position() = 0;
  // The process's command line, the program's name first.
  virtual std::vector<std::string> command_line() = 0;
};

// The backend chosen when the build was configured.
std::unique_ptr<Backend> make_platform_backend();

}  // namespace casement
