// The bridge figures of the shell: round trips through the real command bridge from a real page,
// over the custom scheme and over script messages, echoing through a plug-in, and Quenmoor's own
// `greet`. Prints one JSON line of figures per transport and exits; bare_echo.cpp is its floor.
#include <map>
#include <memory>
#include <string>

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <casement/app.hpp>
#include <casement/builder.hpp>
#include <casement/fatal.hpp>

#include "http_server.hpp"
#include "lib.hpp"
#include "program.hpp"
#include "test_hook.hpp"

namespace {

namespace json = boost::json;

// Filled by `handle`, one entry per report keyed by the name the page sends, and handed to
// `bench::report` once the "message" entry is in.
json::object g_figures;
// Read by `manifest` and by the setup step, so `main` sets it from the running server before
// either is called.
std::string g_origin;
// Zero means a timing run. It is written into the page script as a number, where 0 is false and
// any other value selects the counting branch.
int g_counted = 0;

// Builds the two pages as complete text, so `g_counted` must be set before the call. A timing run
// yields the reports "scheme" and "message"; with `g_counted` at 50 the order is "scheme",
// "schemeCall", "message", since the first page makes its small calls after the payloads.
std::map<std::string, std::string> pages(bool quick) {
  // Inlined in both pages: the second page's `connect-src` policy limits connections, not inline
  // scripts, so the measuring code still runs there.
  const std::string measure = "<script>" + bench::measuring_script(BENCH_JS) +
                              "\nif (!self.crossOriginIsolated) throw new Error('the page is not "
                              "isolated: its clock is coarse');</script>";
  // The script chains its steps as promises: each report must be answered before the next
  // measurement or the move to the next page. An error in the small calls that follow the payloads
  // is also reported under "scheme".
  const std::string report = std::string(R"(
const I = window.__CASEMENT_INTERNALS__;
const quick = )") + (quick ? "true" : "false") +
                             ";\nconst counted = " + std::to_string(g_counted) + R"(;
const echo = (payload) => I.invoke('plugin:bench|echo', payload);
const greet = () => I.invoke('greet', {name: 'bench'});
// A counting run makes only the counted calls: payloads and then small calls over the scheme
// (reported as "scheme" and "schemeCall"), small calls over script messages.
const measure = (transport, big, sizeOf) => counted ?
  (transport === 'scheme' ? countPayload(echo, big, sizeOf, counted) : countSmall(echo, counted)) :
  measureTransport(echo, big, sizeOf, quick)
    .then((figures) => measureRoundTrips(greet, quick)
      .then((g) => ({...figures, greetP50: g.p50, greetP99: g.p99, greetCpu: g.cpu})));
const countCallsToo = (transport) => counted && transport === 'scheme' &&
  countSmall(echo, counted).then((figures) => I.invoke('report', {transport: 'schemeCall', figures}));
const run = (transport, big, sizeOf, next) =>
  measure(transport, big, sizeOf)
    .then((figures) => I.invoke('report', {transport, figures}))
    .then(() => countCallsToo(transport))
    .catch((e) => I.invoke('report', {transport, failure: String(e)}))
    .then(() => { if (next) location.href = next; });
)";
  std::map<std::string, std::string> out;
  out["/scheme.html"] = "<!doctype html><title>bridge</title>" + measure + "<script>" + report +
                        "run('scheme', (n) => new Uint8Array(n).fill(7), (b) => b.byteLength,"
                        " '/message.html');</script>";
  // The policy keeps the page from the custom scheme, so the bridge moves to script messages.
  out["/message.html"] =
      "<!doctype html><meta http-equiv=\"Content-Security-Policy\" content=\"connect-src "
      "'self'\"><title>bridge</title>" +
      measure + "<script>" + report +
      "run('message', (n) => ({data: 'x'.repeat(n)}), (v) => v.data.length, null);</script>";
  return out;
}

// Echoes what it gets: JSON as JSON, bytes as bytes.
class BenchPlugin final : public casement::Plugin {
 public:
  std::string_view name() const override { return "bench"; }
  bool handle(casement::Invocation& call, std::string_view command) override {
    if (command != "echo") return false;
    // A JSON body is answered from the value in place, while bytes are moved out of the call,
    // which spares a copy of a large payload.
    if (auto* value = std::get_if<json::value>(&call.call.body))
      call.responder.resolve(*value);
    else
      call.responder.reply(casement::CallReply::ok_bytes(
          std::move(std::get<std::vector<std::uint8_t>>(call.call.body))));
    return true;
  }
};

// The page's reports; every other command goes to Quenmoor's own handler.
bool handle(casement::Invocation& call) {
  if (call.call.command != "report") return quenmoor::handle_command(call);
  const auto& body = std::get<json::value>(call.call.body).as_object();
  const std::string transport(body.at("transport").as_string());
  // Tested before the figures are read, because a failure report carries no "figures" and `at`
  // would throw.
  if (const auto* failure = body.if_contains("failure"))
    bench::fail("the " + transport + " run failed: " + std::string(failure->as_string()));
  g_figures[transport] = body.at("figures");
  // The page waits for this answer: without it the "scheme" page would never go on to
  // `/message.html`.
  call.responder.resolve(nullptr);
  // The last report of either kind of run, as the second page has no next address.
  if (transport == "message") bench::report(g_figures);
  return true;
}

casement::AppManifest manifest() {
  casement::AppManifest m;
  m.config.product_name = "Bridge benchmark";
  // The pages come from the front end's address, which makes them local.
  m.config.build.frontend_dir = g_origin;
  casement::WindowEntry entry;
  entry.title = "bridge benchmark";
  // The window starts empty; the setup step loads the measuring page once its view is prepared.
  entry.url = boost::urls::url("about:blank");
  m.config.windows.push_back(entry);
  casement::CommandGrant grant;
  // The same window name by which the setup step finds the web view.
  grant.windows.push_back(casement::expect(casement::GlobPattern::compile("main")));
  m.access.grant_table["plugin:bench|echo"] = {grant};
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  g_counted = bench::counted_round_trips(argc, argv);
  // Lives in `main` so that it goes on serving while the application runs: the second page is
  // fetched only after the first has finished.
  const test_support::HttpServer server(
      test_support::serve_pages(pages(bench::quick_run(argc, argv)), bench::isolation_headers));
  g_origin = server.origin();
  casement::Builder builder;
  builder.plugin(std::make_unique<BenchPlugin>());
  builder.command_handler(handle);
  builder.setup([](casement::App& app) -> casement::Result<void> {
    WebKitWebView* view = casement::gtk::test_hook::webview(app, "main");
    // Both answers are attached before the load, so that they are in place when the page's script
    // first asks.
    bench::answer_cpu_time(view);
    bench::answer_instruction_marks(view);
    webkit_web_view_load_uri(view, (g_origin + "/scheme.html").c_str());
    bench::exit_after(600);
    return {};
  });
  // `manifest` is evaluated here, after `g_origin` has its value.
  std::move(builder).run(manifest());
}
