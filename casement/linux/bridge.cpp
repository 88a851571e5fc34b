#include "linux/bridge.hpp"

#include "backend.hpp"

namespace casement::gtk {
namespace {

// Every request and message looks its window up: a quark, made once, spares each lookup the
// global quark table that a string key would be hashed into.
GQuark window_key_quark() {
  static const GQuark quark = g_quark_from_static_string("casement-window");
  return quark;
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

WindowId window_of(WebKitWebView* webview) {
  if (!webview) return 0;
  auto* id = static_cast<WindowId*>(g_object_get_qdata(G_OBJECT(webview), window_key_quark()));
  return id ? *id : 0;
}

void install_bridge(GtkBackend& backend, WebKitWebView* webview, const WindowSpec& spec) {
  g_object_set_qdata_full(G_OBJECT(webview), window_key_quark(), new WindowId(spec.id),
                          [](gpointer id) { delete static_cast<WindowId*>(id); });
  for (const CustomScheme& scheme : spec.schemes)
    register_scheme(backend, webkit_web_view_get_context(webview), scheme);
  register_script_messages(backend, webview);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview);
  for (const PageScript& script : spec.page_scripts) add_script(manager, script.source);
}

}  // namespace casement::gtk
