#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "linux/gobject_ptr.hpp"

namespace casement::gtk {

// What only the GTK 3 backend keeps: the web contexts of the windows' website data, one
// persistent and one ephemeral, each with its own website data manager.
struct Toolkit {
  GObjectPtr<WebKitWebContext> persistent_context;
  GObjectPtr<WebKitWebContext> ephemeral_context;
};

}  // namespace casement::gtk

#include "linux/gtk_backend.hpp"
