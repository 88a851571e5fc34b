// What both backends do alike as the program starts and as each window comes up, and the one
// way back to the UI thread.
#include <glib-unix.h>

#include <csignal>

#include "backend.hpp"
#include "linux/renderer.hpp"
#include "linux/session_env.hpp"
#include "linux/toolkit.hpp"

namespace casement::gtk {
namespace {

struct PostedTask {
  GtkBackend* backend;
  std::function<void()> task;
};

// A posted task fails the way a signal handler does: the loop stops and the failure travels on.
gboolean run_task(gpointer data) {
  auto* posted = static_cast<PostedTask*>(data);
  posted->backend->guarded(posted->task);
  return G_SOURCE_REMOVE;
}

// Frees the task whether or not it ran.
void free_task(gpointer data) { delete static_cast<PostedTask*>(data); }

// The end of the session and a plain kill take the same path as Quit in the menu.
gboolean on_termination_signal(gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  backend->guarded([backend] { backend->events().on_quit(); });
  return G_SOURCE_CONTINUE;
}

}  // namespace

Result<void> GtkBackend::begin_init(BackendEvents& events, const BackendSettings& settings) {
  m_events = &events;
  m_settings = settings;
  auto automation = automation_requested(*this);
  if (!automation) return automation.error();
  m_automation = *automation;
  // The environment is settled before WebKit reads it and its helper processes inherit it,
  // while no other thread runs.
  avoid_dmabuf_renderer_on_nvidia(kernel_modules_folder());
  prepare_session_environment();
  // Its trial run goes on while GTK starts and the first window is built.
  m_sandbox.start_probe();
  // GDK names the windows after the program's name: the X window class (WM_CLASS) and the
  // Wayland application id. The desktop matches it with the desktop entry's, to show the windows
  // under the application's entry and icon.
  if (!settings.app_identifier.empty()) g_set_prgname(settings.app_identifier.c_str());
  if (!settings.app_name.empty()) g_set_application_name(settings.app_name.c_str());
  for (int signal : {SIGTERM, SIGHUP, SIGINT})
    g_unix_signal_add(signal, on_termination_signal, this);
  return {};
}

void GtkBackend::post(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new PostedTask{this, std::move(task)}, free_task);
}

void GtkBackend::start_window(const WindowSpec& spec, GObjectPtr<GtkWidget> window,
                              GObjectPtr<GtkWidget> webview) {
  const WindowSettings& settings = spec.settings;
  auto* gtk_window = GTK_WINDOW(window.get());
  if (settings.maximized) gtk_window_maximize(gtk_window);
  if (settings.fullscreen) gtk_window_fullscreen(gtk_window);
  toolkit::show_new_window(gtk_window, webview.get(), settings.visible, settings.focus);
  report_window_changes(*this, spec.id, window.get(), webview.get());
  // The window reaches the screen before the page starts: its map request goes out now, not
  // when the loop next runs, and realizing the view does not wait on a web process already
  // starting. Starting the load takes tens of milliseconds the user would otherwise see as a
  // late window.
  if (settings.visible) gdk_display_flush(gtk_widget_get_display(window.get()));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview.get()), spec.url.c_str());
  m_windows.emplace(spec.id,
                    NativeWindow{std::move(window), std::move(webview), settings.maximizable,
                                 settings.minimizable, settings.always_on_top});
}

}  // namespace casement::gtk
