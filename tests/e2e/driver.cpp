#include "driver.hpp"

#include <gtest/gtest.h>

#include <casement/app.hpp>

#include <cstdio>
#include <cstdlib>

namespace e2e {

namespace {

int g_argc = 0;
char** g_argv = nullptr;
casement::App* g_app = nullptr;

gboolean run_suite(gpointer) {
  testing::InitGoogleTest(&g_argc, g_argv);
  const int status = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  if (status != 0) std::_Exit(status);
  // A passing suite ends the way a user does, by closing the windows, so that the shell's
  // clean-up runs and the process ends with status 0.
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) gtk_window_close(GTK_WINDOW(l->data));
  g_list_free(windows);
  return G_SOURCE_REMOVE;
}

}  // namespace

int run_tests_in_app(int argc, char** argv, casement::AppManifest manifest,
                     const std::function<void(casement::Builder&)>& configure) {
  g_argc = argc;
  g_argv = argv;
  casement::Builder builder;
  if (configure) configure(builder);
  builder.setup([](casement::App& app) -> casement::Result<void> {
    g_app = &app;
    g_idle_add(run_suite, nullptr);
    return {};
  });
  std::move(builder).run(std::move(manifest));
}

casement::App& app() { return *g_app; }

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Non-blocking, with a short sleep, so that time-outs are honoured while the loop is idle.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

void spin_for(std::chrono::milliseconds duration) {
  spin_until([] { return false; }, duration);
}

GtkWindow* find_window(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    const char* t = gtk_window_get_title(window);
    if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(window))) {
      found = window;
      break;
    }
  }
  g_list_free(windows);
  return found;
}

namespace {

void find_view(GtkWidget* widget, gpointer out) {
  auto** result = static_cast<WebKitWebView**>(out);
  if (*result) return;
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    *result = WEBKIT_WEB_VIEW(widget);
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), find_view, out);
  }
}

}  // namespace

WebKitWebView* find_webview(GtkWindow* window) {
  WebKitWebView* view = nullptr;
  if (window) find_view(GTK_WIDGET(window), &view);
  return view;
}

WebKitWebView* main_webview() { return find_webview(find_window("Quenmoor")); }

bool load(WebKitWebView* view, const std::string& uri) {
  // A load already under way (the window's first page) would report its own end as this
  // one's: let it finish first.
  spin_until([&] { return !webkit_web_view_is_loading(view); });
  struct Progress {
    bool started = false;
    bool finished = false;
  } progress;
  const gulong id = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, Progress* p) {
        if (event == WEBKIT_LOAD_STARTED) p->started = true;
        if (event == WEBKIT_LOAD_FINISHED && p->started) p->finished = true;
      }),
      &progress);
  webkit_web_view_load_uri(view, uri.c_str());
  const bool ok = spin_until([&] { return progress.finished; });
  g_signal_handler_disconnect(view, id);
  return ok;
}

namespace {

struct JsResult {
  bool done = false;
  std::optional<std::string> json;
};

void js_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<JsResult*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (value) {
    if (jsc_value_is_undefined(value)) {
      out->json = "null";
    } else {
      char* text = jsc_value_to_json(value, 0);
      out->json = text ? text : "null";
      g_free(text);
    }
    g_object_unref(value);
  } else {
    std::fprintf(stderr, "script failed: %s\n", error ? error->message : "unknown");
    if (error) g_error_free(error);
  }
  out->done = true;
}

}  // namespace

std::optional<std::string> run_js(WebKitWebView* view, const std::string& body,
                                  std::chrono::milliseconds timeout) {
  // Owned by the callback's closure too: a late answer after a time-out must not write to a
  // dead stack frame.
  auto* result = new JsResult;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, js_finished, result);
  if (!spin_until([&] { return result->done; }, timeout)) return std::nullopt;  // leaks on time-out
  auto json = std::move(result->json);
  delete result;
  return json;
}

}  // namespace e2e
