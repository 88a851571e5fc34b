#pragma once

#include "linux/webkit.hpp"

#include "core/backend.hpp"

namespace casement::gtk {

class GtkBackend;

// Puts what the core serves on `webview`: its custom schemes (registered once per web
// context), the bridge's script message handler and the page scripts of `spec`. Requests and
// messages reach the core as those of window `spec.id`. UI thread; before the view loads.
void install_bridge(GtkBackend& backend, WebKitWebView* webview, const WindowSpec& spec);

// The window whose web view is `webview`, or 0 for a view that is not one of ours.
WindowId window_of(WebKitWebView* webview);

// Forwards every request to `scheme` made in `context` to the core, unless that is done already.
void register_scheme(GtkBackend& backend, WebKitWebContext* context, const CustomScheme& scheme);

// Connects the bridge's script message handler of `webview`'s content manager.
void register_script_messages(GtkBackend& backend, WebKitWebView* webview);

}  // namespace casement::gtk
