/*
 * Prepares a web view before it loads: tags it with its window's id, registers the custom schemes
 * on its context, connects script messages and adds the page scripts. window_of later reads that
 * tag to turn a view back into its window.
 */
#include "gtk/bridge.hpp"

#include "gtk/backend.hpp"

namespace casement::gtk {
namespace {

constexpr const char* window_key = "casement-window";

// The scripts run in the top frame only, before the page's own; the null lists leave them open to
// every address.
void add_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager holds its own reference, so ours is dropped.
  webkit_user_script_unref(script);
}

}  // namespace

WindowId window_of(WebKitWebView* webview) {
  if (!webview) return 0;
  auto* id = static_cast<WindowId*>(g_object_get_data(G_OBJECT(webview), window_key));
  return id ? *id : 0;
}

void install_bridge(GtkBackend& backend, WebKitWebView* webview, const WindowSpec& spec) {
  // The view owns this copy of the id and frees it when it is destroyed.
  g_object_set_data_full(G_OBJECT(webview), window_key, new WindowId(spec.id),
                         [](gpointer id) { delete static_cast<WindowId*>(id); });
  for (const CustomScheme& scheme : spec.schemes)
    register_scheme(backend, webkit_web_view_get_context(webview), scheme);
  register_script_messages(backend, webview);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview);
  for (const PageScript& script : spec.page_scripts) add_script(manager, script.source);
}

}  // namespace casement::gtk
