#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "linux/gobject_ptr.hpp"

namespace casement::gtk {

// What only the GTK 4 backend keeps. WebKitGTK 6.0 keeps website data in network sessions, one
// persistent and one ephemeral, apart from the one web context, which all the web views share;
// GTK 4 has no main loop of its own.
struct Toolkit {
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitNetworkSession> persistent_session;
  GObjectPtr<WebKitNetworkSession> ephemeral_session;
  GMainLoop* loop = nullptr;
};

}  // namespace casement::gtk

#include "linux/gtk_backend.hpp"
