#include "gtk/backend.hpp"

namespace casement::gtk {

GObjectPtr<GtkWidget> GtkBackend::create_webview(const WindowSpec& spec) {
  auto webview = GObjectPtr<GtkWidget>::retain(webkit_web_view_new());
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview.get()), spec.url.c_str());
  return webview;
}

}  // namespace casement::gtk
