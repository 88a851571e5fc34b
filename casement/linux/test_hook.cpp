/*
 * Reaches through the runtime to a window's web view, and overwrites the folder that begin_init
 * passes to the renderer check.
 */
#include "linux/test_hook.hpp"

#include "backend.hpp"
#include "core/app_internals.hpp"
#include "linux/renderer.hpp"

namespace casement::gtk::test_hook {

WebKitWebView* webview(App& app, std::string_view label) {
  Runtime& runtime = AppInternals::runtime(app);
  // Unchecked cast: the runtime's backend must be a GtkBackend.
  auto& backend = static_cast<GtkBackend&>(runtime.backend());
  GtkWidget* widget = backend.webview(runtime.find_window(label));
  return widget ? WEBKIT_WEB_VIEW(widget) : nullptr;
}

void set_kernel_modules_folder(const std::filesystem::path& folder) {
  kernel_modules_folder() = folder;
}

}  // namespace casement::gtk::test_hook
