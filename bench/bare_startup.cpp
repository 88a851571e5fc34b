// The floor of the start-up figures: a GtkWindow of the main window's size holding a
// WebKitWebView that loads the address given as the one argument. The front end's files are
// served as they are at casement://localhost, as the shell serves them from its store, and its
// cookies are kept in a file, as the shell keeps its own. Prints when the first page has
// finished loading and runs on until the suite ends it. With "--sandbox" after the address, its
// web processes run in WebKit's sandbox, as the shell's do where bubblewrap works: that floor
// tells the sandbox's share of the start-up apart. On WebKitGTK 6.0 they always run there.
#include <string>
#include <string_view>

#include "program.hpp"

namespace {

// The cookies go to a file below the user's data folder, as the shell's do so that they survive
// restarts: a floor that held them in memory would not pay for the cookie store that the hosted
// page's requests read.
void keep_cookies() {
#if GTK_MAJOR_VERSION >= 4
  WebKitCookieManager* cookies =
      webkit_network_session_get_cookie_manager(webkit_network_session_get_default());
#else
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(
      webkit_web_context_get_website_data_manager(webkit_web_context_get_default()));
#endif
  const std::string file = std::string(g_get_user_data_dir()) + "/bare-cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_toolkit(argc, argv);
  if (argc != 2 && !(argc == 3 && std::string_view(argv[2]) == "--sandbox"))
    bench::fail("usage: bare_startup <address> [--sandbox]");
  bench::sandbox_if_asked(argc, argv);
  keep_cookies();
  bench::serve_folder("casement", FRONTEND_DIR, "casement://localhost");
  WebKitWebView* view = bench::bare_window();
  bench::trust_test_certificate(view);
  bench::report_first_load(view);
  webkit_web_view_load_uri(view, argv[1]);
  bench::run_main_loop();
}
