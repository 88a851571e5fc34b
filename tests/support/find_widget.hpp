#pragma once

// GTK and the WebKitGTK API built for it: WebKitGTK 4.1 (webkit2) over GTK 3, 6.0 over GTK 4.
// The test programs that look into a real window from inside its process include this header
// for both, and branch on GTK_MAJOR_VERSION where the two toolkits differ.
#include <gtk/gtk.h>
#if GTK_MAJOR_VERSION >= 4
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

// The signal that says a window was maximized or restored: GTK 4 names the property "maximized".
#if GTK_MAJOR_VERSION >= 4
inline constexpr const char* maximized_notify = "notify::maximized";
#else
inline constexpr const char* maximized_notify = "notify::is-maximized";
#endif

// The first widget of `type` in the tree below `widget` (itself included), or null.
inline GtkWidget* find_descendant(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
#if GTK_MAJOR_VERSION >= 4
  GtkWidget* found = nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c && !found;
       c = gtk_widget_get_next_sibling(c))
    found = find_descendant(c, type);
  return found;
#else
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next)
    found = find_descendant(GTK_WIDGET(c->data), type);
  g_list_free(children);
  return found;
#endif
}

// The window that holds `widget`, or null when it is in none.
inline GtkWindow* window_of(GtkWidget* widget) {
#if GTK_MAJOR_VERSION >= 4
  GtkRoot* root = gtk_widget_get_root(widget);
  return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
#else
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
#endif
}

// The menu bar's type: GTK 4 has no GtkMenuBar, and builds the bar from a menu model.
inline GType menu_bar_type() {
#if GTK_MAJOR_VERSION >= 4
  return GTK_TYPE_POPOVER_MENU_BAR;
#else
  return GTK_TYPE_MENU_BAR;
#endif
}
