#pragma once

#include <gtk/gtk.h>

// WebKit tells a screen reader of the page's focused element only when the focus moves within
// the page, so where the keyboard comes back to the web view the element is focused again.
namespace casement::gtk {

// Focuses the page's focused element again once GTK is idle, when the web view has the focus:
// GTK tells assistive technology of the window's focus widget, the web view, once it is idle,
// and the page's element is announced after that, as the focus the reader holds. For a menu
// that closed and a window that is active again.
void refocus_page_later(GtkWidget* webview);

// Does the same each time the web view's page has loaded.
void refocus_page_when_loaded(GtkWidget* webview);

}  // namespace casement::gtk
