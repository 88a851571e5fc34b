#pragma once

#include <webkit2/webkit2.h>

#include "core/backend.hpp"

namespace casement::gtk {

class GtkBackend;

// Puts the command bridge on `webview`: the custom scheme (registered once per web context),
// the script message handler and the page scripts of `spec`. Calls reach the core as calls of
// window `spec.id`. UI thread.
void install_bridge(GtkBackend& backend, WebKitWebView* webview, const WindowSpec& spec);

// The window whose web view is `webview`, or 0 for a web view without the bridge.
WindowId bridge_window(WebKitWebView* webview);

// Registers the bridge's custom scheme on `context` unless that is done already.
void register_ipc_scheme(GtkBackend& backend, WebKitWebContext* context);
// Connects the script message handler of `webview`'s content manager.
void register_ipc_messages(GtkBackend& backend, WebKitWebView* webview);

// Runs `task` now when called on the UI thread, else posts it there.
void on_ui_thread(GtkBackend& backend, std::function<void()> task);

}  // namespace casement::gtk
