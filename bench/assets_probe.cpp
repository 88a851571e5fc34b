// The built-in file figures of the shell: the front end's files fetched through the shell's own
// scheme from a real page at the application's origin. Prints one JSON line of figures and
// exits; bare_assets.cpp is its floor.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <casement/app.hpp>
#include <casement/asset_store.hpp>
#include <casement/builder.hpp>

#include "core/assets/asset_server.hpp"
#include "gtk/test_hook.hpp"
#include "program.hpp"

namespace assets_bench {
const casement::AssetStore& packed_assets();
}

namespace {

namespace json = boost::json;
using assets_bench::packed_assets;

constexpr const char* app_page = "casement://localhost/";

bool g_quick = false;

std::string page() {
  json::array files;
  for (const casement::AssetEntry& entry : packed_assets().files) {
    const auto bytes = casement::read_asset(packed_assets(), entry.key);
    if (!bytes) bench::fail("the store's " + std::string(entry.key) + " is damaged");
    files.push_back({{"path", entry.key}, {"size", bytes->size()}});
  }
  return "<!doctype html><title>assets</title><script>" + bench::measuring_script(BENCH_JS) + R"(
const I = window.__CASEMENT_INTERNALS__;
measureFiles()" +
         json::serialize(files) + (g_quick ? ", true" : ", false") + R"()
  .then((figures) => I.invoke('report', figures))
  .catch((e) => I.invoke('report', {failure: String(e)}));
</script>)";
}

bool handle(casement::Invocation& call) {
  if (call.call.command != "report") return false;
  const auto& body = std::get<json::value>(call.call.body).as_object();
  if (const auto* failure = body.if_contains("failure"))
    bench::fail("the page failed: " + std::string(failure->as_string()));
  bench::report(json::object{{"page", body}});
}

casement::AppManifest manifest() {
  casement::AppManifest m;
  m.config.product_name = "Built-in file benchmark";
  m.assets = &packed_assets();
  casement::WindowEntry entry;
  entry.title = "built-in file benchmark";
  // The start address fixes the origin the answers name as their reader, as for the welcome
  // page; the measuring page replaces it before it has loaded.
  entry.url = boost::urls::url(app_page);
  m.config.windows.push_back(entry);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  g_quick = bench::quick_run(argc, argv);
  casement::Builder builder;
  builder.command_handler(handle);
  builder.setup([](casement::App& app) -> casement::Result<void> {
    // Loaded at the application's origin, the page's fetches are same-origin, as the welcome
    // page's own are.
    WebKitWebView* view = casement::gtk::test_hook::webview(app, "main");
    bench::answer_cpu_time(view);
    webkit_web_view_load_html(view, page().c_str(), app_page);
    bench::exit_after(600);
    return {};
  });
  std::move(builder).run(manifest());
}
