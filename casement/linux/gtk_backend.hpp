#pragma once

// The backend's class, which both backends declare alike; what only one of them keeps is its
// Toolkit, which the backend's own backend.hpp defines before it includes this.
#include <exception>
#include <functional>
#include <map>
#include <optional>

#include "core/backend.hpp"
#include "core/ui_thread.hpp"
#include "linux/gobject_ptr.hpp"
#include "linux/sandbox.hpp"
#include "linux/webkit.hpp"

namespace casement::gtk {

// Whether the web views offer WebKit's inspector: in makers' builds only.
#ifdef CASEMENT_INSPECTOR
inline constexpr bool inspector_offered = true;
#else
inline constexpr bool inspector_offered = false;
#endif

// One native window and the web view that fills it.
struct NativeWindow {
  GObjectPtr<GtkWidget> window;
  GObjectPtr<GtkWidget> webview;
  // What GTK cannot be asked about afterwards.
  bool maximizable = true;
  bool minimizable = true;
  bool always_on_top = false;
  // The client area as last reported, to tell moves from resizes.
  GdkRectangle last_geometry{};
};

// The GTK + WebKitGTK implementation of the backend: GTK 3 with WebKitGTK 4.1, or GTK 4 with
// WebKitGTK 6.0, whichever folder the build compiles. UI thread only, except post(); the entry
// points check it.
class GtkBackend final : public Backend {
 public:
  ~GtkBackend() override;

  Result<void> init(BackendEvents& events, const BackendSettings& settings) override;
  MonitorInfo primary_monitor() override;
  void install_menu(const MenuModel& menu) override { m_menu = menu; }
  Result<void> create_window(const WindowSpec& spec) override;
  void close_window(WindowId id) override;
  void run_loop() override;
  void quit_loop() override;
  void post(std::function<void()> task) override;
  std::optional<WindowState> window_state(WindowId id) override;
  void toggle_maximize(WindowId id) override;
  void evaluate(WindowId id, const std::string& script) override;
  std::vector<Monitor> monitors() override;
  std::optional<std::size_t> primary_monitor_index() override;
  PhysicalPosition cursor_position() override;
  std::vector<std::string> command_line() override;

  // Runs a signal handler's body; a failure stops the loop and travels to the core.
  template <typename F>
  void guarded(F&& body) noexcept {
    require_ui_thread();
    try {
      body();
    } catch (...) {
      m_events->on_failure(std::current_exception());
    }
  }

  BackendEvents& events() { return *m_events; }
  NativeWindow* native(WindowId id) {
    const auto it = m_windows.find(id);
    return it != m_windows.end() ? &it->second : nullptr;
  }
  void forget_window(WindowId id) { m_windows.erase(id); }
  const std::map<WindowId, NativeWindow>& windows() const { return m_windows; }
  // The application window that has the keyboard focus, or null.
  const NativeWindow* focused_window() const;
  // The web view of window `id`, or nullptr. UI thread.
  GtkWidget* webview(WindowId id) const {
    const auto it = m_windows.find(id);
    return it != m_windows.end() ? it->second.webview.get() : nullptr;
  }

 private:
  // What both backends do first on init(): the events and settings kept, the command line
  // read, the environment settled, the sandbox's trial started and the program named.
  Result<void> begin_init(BackendEvents& events, const BackendSettings& settings);
  // Shows a new window as its settings say (maximized, full screen, visible, focused), its web
  // view holding the keyboard focus, reports its changes from then on, flushes it to the screen,
  // starts its page and keeps it.
  void start_window(const WindowSpec& spec, GObjectPtr<GtkWidget> window,
                    GObjectPtr<GtkWidget> webview);
  // Creates the web view of a window with its settings, schemes, scripts and handlers.
  GObjectPtr<GtkWidget> create_webview(const WindowSpec& spec);
  // The web context of a window's web view, where its schemes are registered.
  WebKitWebContext* web_context(const WindowSettings& settings);
  // A new web view in `context` on the window's website data, persistent or ephemeral: the part
  // of its construction that differs between the two WebKit APIs.
  GtkWidget* new_webview(const WindowSettings& window, WebKitWebContext* context,
                         WebKitSettings* settings, WebKitUserContentManager* content,
                         bool automation);
  // Packs the installed menu bar, if any, at the top of a new window's box; returns it, or null.
  GtkWidget* add_menu_bar(GtkWindow* window, GtkBox* box);
  // Whether a window's web view is the one a WebDriver session drives.
  bool automated(const WindowSpec& spec) const;

  BackendEvents* m_events = nullptr;
  BackendSettings m_settings;
  std::map<WindowId, NativeWindow> m_windows;
  std::optional<MenuModel> m_menu;
  Toolkit m_toolkit;
  WebSandbox m_sandbox;
  // Started by a WebDriver service (automation builds only): the window main is its window.
  bool m_automation = false;
  bool m_running = false;
};

// Per-window data a signal handler needs; owned by the signal connection.
struct WindowHandle {
  GtkBackend* backend;
  WindowId id;
};

// Connects `callback` to `signal` of `object` with a fresh WindowHandle as its data.
template <typename Callback>
void connect(gpointer object, const char* signal, Callback callback, GtkBackend& backend,
             WindowId id, GConnectFlags flags = GConnectFlags{}) {
  g_signal_connect_data(
      object, signal, G_CALLBACK(callback), new WindowHandle{&backend, id},
      [](gpointer data, GClosure*) { delete static_cast<WindowHandle*>(data); }, flags);
}

// Puts the page's requests for camera, microphone or screen to the user, one question each.
void ask_about_media(GtkWidget* webview);

// Takes every drag that enters `webview` before WebKit sees it and reports it to the core.
void take_drags(GtkWidget* webview, GtkBackend& backend, WindowId id);

// Failed loads of the web view's top page show no error page of WebKit's and are not retried;
// the core may name a page to show in their place.
void report_load_failures(GtkBackend& backend, WindowId id, GtkWidget* webview);

// Reports the window's focus, moves, resizes, scale and new pages to the core as window events.
void report_window_changes(GtkBackend& backend, WindowId id, GtkWidget* window, GtkWidget* webview);

// Reports a change of the desktop's light or dark preference to every window.
void report_theme_changes(GtkBackend& backend);

// Whether the command line asks for a run driven by a WebDriver service. Only an automation
// build takes an argument, `--automation`, and it refuses any other; any other build ignores
// its arguments.
Result<bool> automation_requested(GtkBackend& backend);

// Lets a WebDriver service drive `context`'s web views: each session it starts is answered with
// the web view made controlled by automation, the window main's.
void allow_automation(WebKitWebContext* context, GtkBackend& backend);

}  // namespace casement::gtk
