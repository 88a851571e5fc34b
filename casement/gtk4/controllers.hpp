#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace casement::gtk {

// The event controllers of `type` on `widget`, in the order they were added; the widget holds
// them.
inline std::vector<GtkEventController*> controllers_of(GtkWidget* widget, GType type) {
  std::vector<GtkEventController*> found;
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  for (guint i = 0, n = g_list_model_get_n_items(controllers); i < n; ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type))
      found.push_back(GTK_EVENT_CONTROLLER(controller));
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return found;
}

}  // namespace casement::gtk
