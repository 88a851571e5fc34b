// A probe for tests that run the real program in an environment of their own: loaded as
// probe_module.hpp says, it writes to the file named by CASEMENT_PAGE_PROBE, once the first page
// of the first web view has loaded,
//   "page: <title> | <text of the first h1>"
// read from the page by a script that the web process runs. So a line there means the web
// process is alive and has shown the page.
#include <cstdio>
#include <string>

#include "../support/probe_module.hpp"

namespace {

// Constant-initialised: start_probe() may run before the dynamic initialisers of this file.
const char* g_out = "/dev/null";

void report(const std::string& line) {
  if (FILE* out = std::fopen(g_out, "a")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

void on_evaluated(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    report(std::string("script failed: ") + error->message);
    g_error_free(error);
    return;
  }
  char* text = jsc_value_to_string(value);
  report(std::string("page: ") + text);
  g_free(text);
  g_object_unref(value);
}

void read_page(WebKitWebView* view) {
  static const char script[] =
      "document.title + ' | ' + (document.querySelector('h1') || {textContent: ''}).textContent";
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, on_evaluated,
                                      nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  read_page(view);
}

gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(widget)) return TRUE;
  if (GtkWidget* view = find_descendant(widget, WEBKIT_TYPE_WEB_VIEW)) {
    auto* web_view = WEBKIT_WEB_VIEW(view);
    // A page that has loaded before the window was shown is read at once.
    if (!webkit_web_view_is_loading(web_view) && webkit_web_view_get_uri(web_view))
      read_page(web_view);
    else
      g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    return FALSE;  // the first window's view is the one watched
  }
  return TRUE;
}

}  // namespace

void start_probe() {
  if (const char* out = g_getenv("CASEMENT_PAGE_PROBE")) g_out = g_strdup(out);
  on_every_map(on_map);
}
