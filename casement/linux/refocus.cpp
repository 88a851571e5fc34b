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
// A page that puts the focus on an element as it loads (autofocus) may do so before WebKit has
// told assistive technology of the page's objects, and the focus is then never announced: the
// page focuses it again itself once it has loaded. Asking from here evaluates a script, whose
// answer starts a JavaScript engine in this process (some 6 MiB of it for the program's life),
// so nothing is asked before the user first leaves the page for a menu or another window.
// The script runs in a world of its own, which the page's scripts cannot alter, in the top
// frame only: a frame announces its own element.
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
  globalThis.refocusSoon = () => {
    if (document.hasFocus()) {
      refocus();
    } else if (!globalThis.refocusPending) {
      globalThis.refocusPending = true;
      window.addEventListener('focus', refocus, {once: true});
    }
  };
  // Once loaded or shown again from the history, after the page's own handlers of the event,
  // which may move the focus.
  window.addEventListener('pageshow', () => {
    if (document.hasFocus()) setTimeout(refocus);
  });
})";
constexpr const char* refocus_world = "casement-focus";

void refocus_page(GtkWidget* webview) {
  if (!gtk_widget_has_focus(webview)) return;
  // A page still loading focuses its element itself once it has loaded.
  if (webkit_web_view_is_loading(WEBKIT_WEB_VIEW(webview))) return;
  constexpr std::string_view ask = "globalThis.refocusSoon?.()";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webview), ask.data(),
                                      static_cast<gssize>(ask.size()), refocus_world, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean refocus_when_idle(gpointer webview) {
  refocus_page(GTK_WIDGET(webview));
  return G_SOURCE_REMOVE;
}

}  // namespace

void refocus_page_later(GtkWidget* webview) {
  g_idle_add_full(G_PRIORITY_LOW, refocus_when_idle, g_object_ref(webview), g_object_unref);
}

void refocus_page_when_loaded(GtkWidget* webview) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      refocus_script.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, refocus_world, nullptr, nullptr);
  webkit_user_content_manager_add_script(
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(webview)), script);
  webkit_user_script_unref(script);
}

}  // namespace casement::gtk
