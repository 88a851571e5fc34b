#pragma once

// The calls that GTK 3 and GTK 4 name differently for the same step, for the code both backends
// share.
#include <gtk/gtk.h>

namespace casement::gtk::toolkit {

// The window that holds `widget`, or null.
inline GtkWindow* window_of(GtkWidget* widget) {
#if GTK_MAJOR_VERSION >= 4
  GtkRoot* root = gtk_widget_get_root(widget);
  return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
#else
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
#endif
}

// Shows a new dialog; GTK 4 presents it.
inline void show_dialog(GtkWindow* dialog) {
#if GTK_MAJOR_VERSION >= 4
  gtk_window_present(dialog);
#else
  gtk_widget_show(GTK_WIDGET(dialog));
#endif
}

// Gives `focused` the keyboard focus of a new window and, when `visible`, shows the window.
// Presenting a window asks the window manager to focus it, so a window that must not take the
// focus when shown is only shown. GTK 3 focuses the widget once the window is shown and presents
// it after; GTK 4 focuses it before the window is mapped, and maps the window once, presented.
inline void show_new_window(GtkWindow* window, GtkWidget* focused, bool visible, bool focus) {
#if GTK_MAJOR_VERSION >= 4
  gtk_widget_grab_focus(focused);
  if (visible && focus)
    gtk_window_present(window);
  else if (visible)
    gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
#else
  if (visible) gtk_widget_show(GTK_WIDGET(window));
  gtk_widget_grab_focus(focused);
  if (visible && focus) gtk_window_present(window);
#endif
}

inline void destroy_window(GtkWindow* window) {
#if GTK_MAJOR_VERSION >= 4
  gtk_window_destroy(window);
#else
  gtk_widget_destroy(GTK_WIDGET(window));
#endif
}

}  // namespace casement::gtk::toolkit
