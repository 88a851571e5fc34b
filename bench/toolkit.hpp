#pragma once

// The toolkit the measuring programs are built on, the one the build chose for the shell: GTK 3
// with WebKitGTK 4.1, or GTK 4 with WebKitGTK 6.0. What the programs do differently on the two is
// said here, and done in program.cpp.
#ifdef CASEMENT_BACKEND_GTK4
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#include <gtk/gtk.h>

namespace bench {

// WebKitGTK 6.0 runs every web process in its sandbox and cannot be told otherwise: there a bare
// program is already sandboxed as the shell is, and no second, sandboxed floor is run.
inline constexpr bool sandbox_always_on = GTK_MAJOR_VERSION >= 4;

// What a page's script message hands its handler: WebKitGTK 4.1 wraps the value, 6.0 does not.
#if GTK_MAJOR_VERSION >= 4
using ScriptMessage = JSCValue*;
inline JSCValue* message_value(JSCValue* message) { return message; }
#else
using ScriptMessage = WebKitJavascriptResult*;
inline JSCValue* message_value(WebKitJavascriptResult* message) {
  return webkit_javascript_result_get_js_value(message);
}
#endif

// Starts the toolkit; ends the process with status 1 when there is no display.
void start_toolkit(int& argc, char**& argv);
// Runs the main loop until the process ends.
[[noreturn]] void run_main_loop();
// Registers the script message `name` on `manager`, in the page's own script world.
void register_message(WebKitUserContentManager* manager, const char* name);

}  // namespace bench
