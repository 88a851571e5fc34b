#pragma once

#include <gtk/gtk.h>

// The first widget of `type` in the tree below `widget` (itself included), or null. For test
// programs that look into a real window from inside its process.
inline GtkWidget* find_descendant(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next)
    found = find_descendant(GTK_WIDGET(c->data), type);
  g_list_free(children);
  return found;
}
