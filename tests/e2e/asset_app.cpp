// A Casement program with two windows that checks the built-in file handler from inside real
// web views: one shows the fixture front end at the application's own origin, the other stands
// for the hosted page (an https origin) and reads a built-in file cross-origin. It reports each
// failed check on standard error and ends with status 0 only when every check passed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <casement/app.hpp>
#include <casement/asset_store.hpp>
#include <casement/builder.hpp>

namespace assets_e2e {
// Returned by reference and stored in the manifest by address, so the store has to live as long as
// the application runs.
const casement::AssetStore& packed_assets();
}

namespace {

constexpr const char* hosted_start = "https://quenmoor.example/quenmoor/";
constexpr const char* hosted_page = "https://quenmoor.example/quenmoor/hosted.html";
constexpr const char* foreign_page = "https://other.example/page.html";
// Compared character for character with what the hosted page reads, so it has to equal the packed
// styles.css, blank line and final newline included. Its first colour is also the background that
// the local page's check expects.
constexpr const char* fixture_css =
    "body {\n  background-color: rgb(1, 2, 3);\n}\n\n#status {\n  color: rgb(4, 5, 6);\n}\n";

// Raised by `expect` and by a failing script, and turned into the exit status by `finish`. A
// missing web view and the timeout exit on their own without counting here.
int failures = 0;

// A mismatch is recorded and the run goes on, so that one run can report several failures.
void expect(const std::string& what, const std::string& got, const std::string& want) {
  if (got == want) return;
  ++failures;
  std::fprintf(stderr, "FAIL %s: got \"%s\", want \"%s\"\n", what.c_str(), got.c_str(),
               want.c_str());
}

// Ends the process from inside a callback of the main loop. When nothing failed the chosen format
// has no placeholder, and `fprintf` ignores the extra argument.
[[noreturn]] void finish() {
  std::fprintf(stderr, failures ? "%d checks failed\n" : "all checks passed\n", failures);
  std::exit(failures ? 1 : 0);
}

// Searches depth first and returns a borrowed pointer. The web view test comes before the
// container test because a WebKit view is itself a GTK container and would otherwise be searched
// for children.
WebKitWebView* find_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child && !found; child = child->next)
    found = find_view(GTK_WIDGET(child->data));
  // Frees the list cells only; the widgets still belong to their container.
  g_list_free(children);
  return found;
}

// Finds windows by title, so the titles here and in `main` must agree. A window without a title is
// simply no match, as `g_strcmp0` accepts null.
WebKitWebView* view_of_window(const char* title) {
  WebKitWebView* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w && !found; w = w->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(w->data)), title) == 0)
      found = find_view(GTK_WIDGET(w->data));
  g_list_free(windows);
  if (!found) {
    std::fprintf(stderr, "FAIL no web view in the window \"%s\"\n", title);
    std::exit(1);
  }
  return found;
}

// Calls `then` once `view` has finished loading `address`.
void when_loaded(WebKitWebView* view, std::string address, std::function<void()> then) {
  // Owned by the signal connection, whose destroy function deletes it. The handler id is kept so
  // that the callback can disconnect itself.
  struct Wait {
    std::string address;
    std::function<void()> then;
    gulong handler = 0;
  };
  auto* wait = new Wait{std::move(address), std::move(then)};
  wait->handler = g_signal_connect_data(
      view, "load-changed",
      G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, Wait* w) {
        // WebKit also reports a load as finished after it failed, and other addresses may load in
        // the same view, so the address has to match as well.
        if (event != WEBKIT_LOAD_FINISHED || w->address != webkit_web_view_get_uri(v)) return;
        // The continuation is moved out first, as it would otherwise be destroyed along with `w`.
        // Disconnecting before the call makes the wait fire once, even when the continuation loads
        // another page in the same view.
        auto next = std::move(w->then);
        g_signal_handler_disconnect(v, w->handler);  // frees `w`
        next();
      }),
      wait, +[](gpointer data, GClosure*) { delete static_cast<Wait*>(data); }, GConnectFlags{});
}

// Runs the body of an async JavaScript function in `view` and hands its value to `then`; a
// thrown error is reported and stands for every expected value.
void run_script(WebKitWebView* view, const char* body, std::function<void(JSCValue*)> then) {
  // The script finishes after this function has returned, so the continuation lives on the heap
  // until the completion callback takes ownership of it.
  auto* next = new std::function<void(JSCValue*)>(std::move(then));
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(JSCValue*)>> next(
            static_cast<std::function<void(JSCValue*)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                     result, &error);
        // Later steps start from the continuation, which can't run without a value, so the run
        // ends here instead of waiting for the timeout.
        if (!value) {
          ++failures;
          std::fprintf(stderr, "FAIL script: %s\n", error ? error->message : "no value");
          g_clear_error(&error);
          finish();
        }
        (*next)(value);
        // The value is released as soon as the continuation returns, which therefore has to read
        // what it needs at once, as the checks do through `field`.
        g_object_unref(value);
      },
      next);
}

// Converts any property to text. A missing one reads as "undefined", so it shows up as an ordinary
// mismatch in `expect`.
std::string field(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  char* text = jsc_value_to_string(value);
  std::string result = text ? text : "";
  g_free(text);
  g_object_unref(value);
  return result;
}

// Waits for the load event first, because the image's size is known only once it has loaded. The
// escaped request shows that "%2F" is taken as "/" and that the query doesn't hinder finding the
// file.
constexpr const char* local_checks = R"js(
  if (document.readyState !== "complete")
    await new Promise((loaded) => addEventListener("load", loaded, { once: true }));
  const logo = document.getElementById("logo");
  const missing = await fetch("/missing.js");
  const logoByEscapedPath = await fetch("/assets%2Flogo.svg?v=2#top");
  return {
    address: location.href,
    background: getComputedStyle(document.body).backgroundColor,
    status: document.getElementById("status").textContent,
    logo: `${logo.complete} ${logo.naturalWidth}x${logo.naturalHeight}`,
    missing: `${missing.status} ${missing.headers.get("Content-Type")} ` +
             `${missing.headers.get("Access-Control-Allow-Origin")}`,
    missingBody: (await missing.text()).split("\n")[0],
    escaped: `${logoByEscapedPath.status} ${logoByEscapedPath.headers.get("Content-Type")}`,
  };
)js";

// Run by both the hosted and the foreign page. The catch turns a refused fetch into an ordinary
// result; left to throw, it would count as a script failure and end the run.
constexpr const char* cross_origin_read = R"js(
  try {
    const response = await fetch("casement://localhost/styles.css");
    return {
      origin: location.origin,
      read: `${response.status} ${response.headers.get("Content-Type")}`,
      text: await response.text(),
    };
  } catch (error) {
    return { origin: location.origin, read: `refused: ${error.name}`, text: "" };
  }
)js";

void check_foreign_page(WebKitWebView* hosted) {
  when_loaded(hosted, foreign_page, [hosted] {
    run_script(hosted, cross_origin_read, [](JSCValue* result) {
      // The window's answers name the hosted origin only; another origin may not read them.
      expect("foreign page origin", field(result, "origin"), "https://other.example");
      // Browsers report a cross-origin refusal to the page as a bare TypeError, so the name is all
      // there is to compare.
      expect("foreign page read", field(result, "read"), "refused: TypeError");
      finish();
    });
  });
  // The last argument gives the document its address and thereby its origin, without anything
  // being fetched from there. The wait is set up before the load begins.
  webkit_web_view_load_html(hosted, "<!doctype html><p>another site</p>", foreign_page);
}

void check_hosted_page() {
  WebKitWebView* hosted = view_of_window("Hosted page");
  when_loaded(hosted, hosted_page, [hosted] {
    run_script(hosted, cross_origin_read, [hosted](JSCValue* result) {
      expect("hosted page origin", field(result, "origin"), "https://quenmoor.example");
      expect("hosted page read", field(result, "read"), "200 text/css");
      expect("hosted page text", field(result, "text"), fixture_css);
      // Started from within the callback because both pages use the same view; loading the next
      // one earlier would replace the page being checked.
      check_foreign_page(hosted);
    });
  });
  // The hosted site is not reachable from the test; a page with its address stands in for it.
  webkit_web_view_load_html(hosted, "<!doctype html><p>hosted application</p>", hosted_page);
}

// First link of the chain: the local page, then the hosted one, then the foreign one, which calls
// `finish`. Each starts the next only after its own checks.
void check_local_page() {
  WebKitWebView* local = view_of_window("Local page");
  when_loaded(local, "casement://localhost/", [local] {
    run_script(local, local_checks, [](JSCValue* result) {
      expect("address", field(result, "address"), "casement://localhost/");
      expect("stylesheet applied", field(result, "background"), "rgb(1, 2, 3)");
      expect("script ran", field(result, "status"), "script ran");
      expect("logo image", field(result, "logo"), "true 32x24");
      // A path with no file behind it is expected to give an HTML page with status 200, not a 404,
      // and to name the application's own origin as the one allowed to read it.
      expect("missing file", field(result, "missing"), "200 text/html casement://localhost");
      expect("missing file body", field(result, "missingBody"), "<!doctype html>");
      expect("escaped path", field(result, "escaped"), "200 image/svg+xml");
      check_hosted_page();
    });
  });
}

// The `boost::urls::url` constructor throws on text that isn't a valid address, so a mistyped
// constant fails at startup.
casement::WindowEntry window(const char* label, const char* title, const char* address) {
  casement::WindowEntry entry;
  entry.label = label;
  entry.title = title;
  entry.url = boost::urls::url(address);
  return entry;
}

}  // namespace

int main() {
  casement::AppManifest manifest;
  manifest.config.product_name = "Asset checks";
  manifest.config.windows = {window("local", "Local page", "casement://localhost/"),
                             window("hosted", "Hosted page", hosted_start)};
  manifest.assets = &assets_e2e::packed_assets();

  casement::Builder builder;
  builder.setup([](casement::App&) -> casement::Result<void> {
    // Keeps the run from hanging when a load or a script never completes. Status 2 tells this
    // apart from failed checks, which give 1.
    g_timeout_add_seconds(60, +[](gpointer) -> gboolean {
      std::fprintf(stderr, "FAIL timed out before every check ran\n");
      std::exit(2);
    }, nullptr);
    // The hosted address does not resolve here; WebKit's error page for it must not replace
    // the stand-in page, whichever comes last.
    g_signal_connect(view_of_window("Hosted page"), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer) {
                       // TRUE tells WebKit that the failure has been handled, which suppresses its
                       // own error page.
                       return TRUE;
                     }),
                     nullptr);
    // Only registers the first wait; the checks themselves run later from the main loop. The
    // windows must already exist at this point, as they are looked up by title.
    check_local_page();
    return {};
  });
  std::move(builder).run(std::move(manifest));
}
