#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "linux/gobject_ptr.hpp"

namespace casement::gtk {

// What only the GTK 4 backend keeps. WebKitGTK 6.0 keeps website data in network sessions, one
// persistent and one ephemeral, apart from the one web context, which all the web views share;
// GTK 4 has no main loop of its own. The default application only carries the identifier, for
// WebKit, while the program's name is the product's (`backend.cpp`).
struct Toolkit {
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitNetworkSession> persistent_session;
  GObjectPtr<WebKitNetworkSession> ephemeral_session;
  GMainLoop* loop = nullptr;
  GObjectPtr<GApplication> application;
  // The handler that names each new window after the identifier.
  gulong toplevels_watch = 0;
};

}  // namespace casement::gtk

#include "linux/gtk_backend.hpp"
