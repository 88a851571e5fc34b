#pragma once

#include <webkit2/webkit2.h>

#include "core/backend.hpp"

namespace casement::gtk {

class GtkBackend;

// Serves the built-in page files to `webview` under the application's own scheme: registers
// the scheme on the view's web context the first time one of its views asks, and fixes the
// view's origin from the window's first address. Requests run on the async runtime and are
// answered on the UI thread. UI thread only; call before the view loads anything.
void install_app_scheme(GtkBackend& backend, WebKitWebView* webview, const WindowSpec& spec);

}  // namespace casement::gtk
