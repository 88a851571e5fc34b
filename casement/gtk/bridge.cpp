#include "gtk/bridge.hpp"

#include "core/bridge/names.hpp"
#include "core/bridge/page_scripts.hpp"
#include "core/thread.hpp"
#include "gtk/backend.hpp"

namespace casement::gtk {
namespace {

constexpr const char* window_key = "casement-bridge-window";

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

WindowId bridge_window(WebKitWebView* webview) {
  auto* id = static_cast<WindowId*>(g_object_get_data(G_OBJECT(webview), window_key));
  return id ? *id : 0;
}

void on_ui_thread(GtkBackend& backend, std::function<void()> task) {
  if (is_main_thread())
    task();
  else
    backend.post(std::move(task));
}

void install_bridge(GtkBackend& backend, WebKitWebView* webview, const WindowSpec& spec) {
  g_object_set_data_full(G_OBJECT(webview), window_key, new WindowId(spec.id),
                         [](gpointer id) { delete static_cast<WindowId*>(id); });
  register_ipc_scheme(backend, webkit_web_view_get_context(webview));
  register_ipc_messages(backend, webview);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview);
  for (const PageScript& script : spec.page_scripts) add_script(manager, script.source);
}

}  // namespace casement::gtk
