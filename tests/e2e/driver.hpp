#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <casement/builder.hpp>
#include <casement/manifest.hpp>

// In-process end-to-end tests: a test program is a Casement application whose setup hook runs
// the GoogleTest suite inside the event loop. Waits spin the loop, so pages, signals and
// callbacks make progress while a test waits.
namespace e2e {

using namespace std::chrono_literals;

// Builds the application with `manifest` (after `configure` has adjusted the builder), then
// runs every test once the windows exist and ends the process with the suite's status.
[[noreturn]] int run_tests_in_app(int argc, char** argv, casement::AppManifest manifest,
                                  const std::function<void(casement::Builder&)>& configure = {});

// The application under test; set once its windows exist.
casement::App& app();

// Iterates the event loop until `done` holds or `timeout` passes; returns whether it held.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);
// Iterates the event loop for `duration`: for checking that something does not happen.
void spin_for(std::chrono::milliseconds duration);

// The first top-level window titled `title`, and the web view inside it.
GtkWindow* find_window(const std::string& title);
WebKitWebView* find_webview(GtkWindow* window);
WebKitWebView* main_webview();

// Loads `uri` and waits for the load to finish (or fail); returns whether it finished.
bool load(WebKitWebView* view, const std::string& uri);

// Runs `body` as the body of an async function in the page's main world and returns the
// JSON text of its result ("null" for undefined), or nothing when it threw or timed out.
std::optional<std::string> run_js(WebKitWebView* view, const std::string& body,
                                  std::chrono::milliseconds timeout = 10s);

}  // namespace e2e
