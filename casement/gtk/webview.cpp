/*
 * Builds a window's web view, installing the bridge before the address loads so that the first
 * page already has it.
 */
#include "gtk/backend.hpp"
#include "gtk/bridge.hpp"

namespace casement::gtk {

GObjectPtr<GtkWidget> GtkBackend::create_webview(const WindowSpec& spec) {
  auto webview = GObjectPtr<GtkWidget>::retain(webkit_web_view_new());
  install_bridge(*this, WEBKIT_WEB_VIEW(webview.get()), spec);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview.get()), spec.url.c_str());
  return webview;
}

}  // namespace casement::gtk
