// The built-in file figures of the shell: the front end's files fetched through the shell's own
// scheme from a real page at the application's origin. Prints one JSON line of figures and
// exits; bare_assets.cpp is its floor. A counting run (see bench::counted_round_trips) fetches
// each file from the shell's scheme and from the floor's handler in this one process, and says
// where their counts are.
#include <string>
#include <utility>

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <casement/app.hpp>
#include <casement/asset_store.hpp>
#include <casement/builder.hpp>

#include "core/assets/asset_server.hpp"
#include "program.hpp"
#include "test_hook.hpp"

namespace assets_bench {
const casement::AssetStore& packed_assets();
}

namespace {

namespace json = boost::json;
using assets_bench::packed_assets;

constexpr const char* app_page = "casement://localhost/";
// Beside the page's own files, two frames of the page fetch the same files in turns: one from the
// shell's scheme, at the page's origin, and one from the floor's handler of the bare program,
// registered in the shell's own context, at the floor's origin.
constexpr const char* app_origin = "casement://localhost";
constexpr const char* floor_origin = "bare://localhost";
constexpr const char* floor_frame = "/spells.html";

bool g_quick = false;
int g_counted = 0;

// The page both frames of the pairs run: ours as the source text of a frame, which then has the
// page's own origin; the floor's served at its origin by its handler.
std::string spells_page() {
  return "<!doctype html><script>" + bench::measuring_script(BENCH_JS) +
         "\nserveSpells();</script>";
}

std::string page() {
  json::array files;
  for (const casement::AssetEntry& entry : packed_assets().files) {
    const auto bytes = casement::read_asset(packed_assets(), entry.key);
    if (!bytes) bench::fail("the store's " + std::string(entry.key) + " is damaged");
    files.push_back({{"path", entry.key}, {"size", bytes->size()}});
  }
  const std::string quick = g_quick ? "true" : "false";
  std::string script = bench::measuring_script(BENCH_JS);
  script += "\nconst I = window.__CASEMENT_INTERNALS__;\nconst files = " + json::serialize(files);
  // The frame's page as a string of the script: its "</script>" must not end this one.
  std::string spells = json::serialize(json::value(spells_page()));
  for (auto at = spells.find("</"); at != std::string::npos; at = spells.find("</", at))
    spells.replace(at, 2, "<\\/");
  script += ";\nconst spells = " + spells + ";\n";
  script += std::string("const floorFrame = '") + floor_origin + floor_frame + "';\n";
  // A counting run makes only the counted fetches.
  if (g_counted)
    return "<!doctype html><title>assets</title><body><script>" + script + "countFiles(files, '" +
           floor_origin + "', " + std::to_string(10 * g_counted) +
           ")\n  .then((counts) => I.invoke('report', {counts}))\n"
           "  .catch((e) => I.invoke('report', {failure: String(e)}));\n</script>";
  script += R"((async () => {
  const figures = await measureFiles(files, )" +
            quick + R"();
  const frames = await Promise.all([{srcdoc: spells}, {src: floorFrame}].map((source) =>
    new Promise((loaded) => {
      const frame = Object.assign(document.createElement('iframe'), source);
      frame.onload = () => loaded(frame.contentWindow);
      document.body.append(frame);
    })));
  figures.pairs = await measurePairs(files, frames, )" +
            quick + R"();
  return figures;
})()
)";
  script += "  .then((figures) => I.invoke('report', figures))\n";
  script += "  .catch((e) => I.invoke('report', {failure: String(e)}));\n";
  return "<!doctype html><title>assets</title><body><script>" + script + "</script>";
}

bool handle(casement::Invocation& call) {
  if (call.call.command != "report") return false;
  const auto& body = std::get<json::value>(call.call.body).as_object();
  if (const auto* failure = body.if_contains("failure"))
    bench::fail("the page failed: " + std::string(failure->as_string()));
  if (const auto* counts = body.if_contains("counts")) bench::report(*counts);
  bench::report(json::object{{"page", body}, {"pairAnswered", bench::folder_requests_answered()}});
}

casement::AppManifest manifest() {
  casement::AppManifest m;
  m.config.product_name = "Built-in file benchmark";
  m.assets = &packed_assets();
  casement::WindowEntry entry;
  entry.title = "built-in file benchmark";
  // The start address fixes the origin the answers name as their reader, as for the welcome
  // page; the measuring page replaces it once it has loaded.
  entry.url = boost::urls::url(app_page);
  m.config.windows.push_back(entry);
  return m;
}

// Replaces the window's first page, once it has loaded, with the measuring page. Loaded while the
// first load is still on its way, the measuring page can lose to it: under callgrind, whose UI
// process runs slowly enough, about one run in eight showed the front end's own page instead, and
// waited for a page that never came.
void load_measuring_page(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  static bool loaded = false;
  if (event != WEBKIT_LOAD_FINISHED || std::exchange(loaded, true)) return;
  webkit_web_view_load_html(view, page().c_str(), app_page);
}

}  // namespace

int main(int argc, char** argv) {
  g_quick = bench::quick_run(argc, argv);
  g_counted = bench::counted_round_trips(argc, argv);
  casement::Builder builder;
  builder.command_handler(handle);
  builder.setup([](casement::App& app) -> casement::Result<void> {
    // Loaded at the application's origin, the page's fetches are same-origin, as the welcome
    // page's own are.
    WebKitWebView* view = casement::gtk::test_hook::webview(app, "main");
    bench::answer_cpu_time(view);
    bench::answer_instruction_marks(view);
    bench::serve_folder("bare", FRONTEND_DIR, app_origin, webkit_web_view_get_context(view));
    bench::serve_folder_page(floor_frame, spells_page());
    g_signal_connect(view, "load-changed", G_CALLBACK(load_measuring_page), nullptr);
    bench::exit_after(600);
    return {};
  });
  std::move(builder).run(manifest());
}
