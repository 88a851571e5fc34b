// What the backend tells the core of its windows and process alike under GTK 3 and GTK 4.
#include <fstream>
#include <iterator>

#include "backend.hpp"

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

std::vector<std::string> GtkBackend::command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace casement::gtk
