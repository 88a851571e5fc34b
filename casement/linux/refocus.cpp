#include "linux/refocus.hpp"

#include <string_view>

#include "linux/webkit.hpp"

namespace casement::gtk {
namespace {

// WebKit tells a screen reader of the page's focused element only when the focus moves within
// the page. When the keyboard comes back to the web view from a menu or from another window (an
// About dialog), the reader would hear the web view's unnamed container alone; the element is
// focused again, so that the page announces it. The page learns that its window is active
// again only after this is asked, so a page without the focus yet does it when the focus comes.
// The script runs in a world of its own, which the page's scripts cannot have altered, and in a
// block, since each run declares its names again.
constexpr std::string_view refocus_script = R"({
  const refocus = () => {
    globalThis.refocusPending = false;
    const focused = document.activeElement;
    // A frame announces its own element, and is not to lose it.
    const frame = focused && (focused.tagName === 'IFRAME' || focused.tagName === 'FRAME');
    if (focused && !frame && focused !== document.body && focused !== document.documentElement) {
      focused.blur();
      focused.focus({preventScroll: true});
    }
  };
  if (document.hasFocus()) {
    refocus();
  } else if (!globalThis.refocusPending) {
    globalThis.refocusPending = true;
    window.addEventListener('focus', refocus, {once: true});
  }
})";

void refocus_page(GtkWidget* webview) {
  if (!gtk_widget_has_focus(webview)) return;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webview), refocus_script.data(),
                                      static_cast<gssize>(refocus_script.size()), "casement-focus",
                                      nullptr, nullptr, nullptr, nullptr);
}

gboolean refocus_when_idle(gpointer webview) {
  refocus_page(GTK_WIDGET(webview));
  return G_SOURCE_REMOVE;
}

// A page that puts the focus on an element as it loads (autofocus) may do so before WebKit has
// told assistive technology of the page's objects, and the focus is then never announced.
void on_page_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) refocus_page_later(GTK_WIDGET(view));
}

}  // namespace

void refocus_page_later(GtkWidget* webview) {
  g_idle_add_full(G_PRIORITY_LOW, refocus_when_idle, g_object_ref(webview), g_object_unref);
}

void refocus_page_when_loaded(GtkWidget* webview) {
  g_signal_connect(webview, "load-changed", G_CALLBACK(on_page_loaded), nullptr);
}

}  // namespace casement::gtk
