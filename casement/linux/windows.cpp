// What the backend tells the core of its windows and process alike under GTK 3 and GTK 4.
#include "backend.hpp"
#include "linux/command_line.hpp"

namespace casement::gtk {

const NativeWindow* GtkBackend::focused_window() const {
  for (const auto& [id, native] : m_windows)
    if (gtk_window_is_active(GTK_WINDOW(native.window.get()))) return &native;
  return nullptr;
}

void GtkBackend::toggle_maximize(WindowId id) {
  require_ui_thread();
  const NativeWindow* native = this->native(id);
  if (!native) return;
  auto* window = GTK_WINDOW(native->window.get());
  gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
}

void GtkBackend::evaluate(WindowId id, const std::string& script) {
  require_ui_thread();
  if (const NativeWindow* native = this->native(id))
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(native->webview.get()), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

std::vector<std::string> GtkBackend::command_line() { return process_command_line(); }

}  // namespace casement::gtk
