// The start-up figures of Quenmoor: its own assembly and compiled-in manifest, with the address
// the window main loads first given as the one argument, and a setup hook the program does not
// have. Once the window exists, the hook trusts the test servers' certificate for 127.0.0.1 and
// prints when the first page has finished loading; the program then runs on until the suite ends
// it. bare_startup.cpp is its floor.
#include <string>

#include <casement/app.hpp>
#include <casement/builder.hpp>
#include <casement/context.hpp>
#include <casement/window_entry.hpp>

#include "context.hpp"
#include "lib.hpp"
#include "program.hpp"
#include "test_hook.hpp"

int main(int argc, char** argv) {
  if (argc != 2) bench::fail("usage: startup_probe <address>");
  casement::Builder builder = quenmoor::assemble();
  auto manifest = casement::generate_context(
      [] { return quenmoor::generated_manifest(quenmoor::packed_assets()); });
  auto url = casement::parse_window_url(argv[1]);
  if (!url) bench::fail(std::string("not an address: ") + argv[1]);
  manifest.config.windows.front().url = std::move(*url);
  builder.setup([](casement::App& app) -> casement::Result<void> {
    WebKitWebView* view = casement::gtk::test_hook::webview(app, "main");
    bench::trust_test_certificate(view);
    bench::report_first_load(view);
    return {};
  });
  std::move(builder).run(std::move(manifest));
}
