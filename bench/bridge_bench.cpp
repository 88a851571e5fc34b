// Round trips through the real command bridge from a real page, beside the bare WebKitGTK echo
// (bare_echo.cpp) measured in the same run. Prints each figure for both and the ratio.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <casement/app.hpp>
#include <casement/builder.hpp>
#include <casement/fatal.hpp>

#include "gtk/test_hook.hpp"
#include "http_server.hpp"

namespace {

namespace json = boost::json;

json::object g_bridge;
std::map<std::string, std::string> g_pages;
std::string g_origin;

// Served with these, a page is isolated across origins: only then does WebKit give its clock a
// resolution finer than a millisecond.
const std::map<std::string, std::string> isolation = {
    {"Cross-Origin-Opener-Policy", "same-origin"},
    {"Cross-Origin-Embedder-Policy", "require-corp"}};

std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs one measuring program and takes its one line of figures.
json::object run_child(const std::string& command) {
  FILE* child = popen(command.c_str(), "r");
  if (!child) throw std::runtime_error("cannot start " + command);
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, child)) out += buffer;
  const int status = pclose(child);
  if (status != 0 || out.find('{') == std::string::npos)
    throw std::runtime_error(command + " failed: " + out);
  return json::parse(out.substr(out.find('{'))).as_object();
}

void make_pages() {
  const std::string measure = "<script>" + read_file(BENCH_JS) +
                              "\nif (!self.crossOriginIsolated) throw new Error('the page is not "
                              "isolated: its clock is coarse');</script>";
  const std::string report = R"(
const I = window.__CASEMENT_INTERNALS__;
const echo = (payload) => I.invoke('plugin:bench|echo', payload);
const run = (transport, big, sizeOf, next) =>
  measureTransport(echo, big, sizeOf)
    .then((figures) => I.invoke('report', {transport, figures}))
    .catch((e) => I.invoke('report', {transport, failure: String(e)}))
    .then(() => { if (next) location.href = next; });
)";
  g_pages["/scheme.html"] = "<!doctype html><title>bridge</title>" + measure + "<script>" + report +
                            "run('scheme', (n) => new Uint8Array(n).fill(7), (b) => b.byteLength,"
                            " '/message.html');</script>";
  // The policy keeps the page from the custom scheme, so the bridge moves to script messages.
  g_pages["/message.html"] =
      "<!doctype html><meta http-equiv=\"Content-Security-Policy\" content=\"connect-src "
      "'self'\"><title>bridge</title>" +
      measure + "<script>" + report +
      "run('message', (n) => ({data: 'x'.repeat(n)}), (v) => v.data.length, null);</script>";
}

double ratio(double bare, double bridge, bool higher_is_better) {
  return higher_is_better ? bare / bridge : bridge / bare;
}

// `framed` is the bare echo doing the bridge contract's own per-call work (scheme only).
void print_row(const char* transport, const char* figure, const char* unit, double bare,
               const double* framed, double bridge, bool higher_is_better) {
  std::printf("%-8s %-22s %10.3f ", transport, (std::string(figure) + " " + unit).c_str(), bare);
  if (framed)
    std::printf("%10.3f ", *framed);
  else
    std::printf("%10s ", "-");
  std::printf("%10.3f %8.3fx", bridge, ratio(bare, bridge, higher_is_better));
  if (framed) std::printf(" %8.3fx", ratio(*framed, bridge, higher_is_better));
  std::printf("\n");
}

void print_table(const json::object& bare_figures, const json::object& bridge_figures) {
  std::printf("%-8s %-22s %10s %10s %10s %9s %9s\n", "", "figure", "bare echo", "+framing",
              "bridge", "ratio", "over fr.");
  struct Figure {
    const char* key;
    const char* name;
    const char* unit;
    bool higher_is_better;
  };
  constexpr Figure figures[] = {{"p50", "round trip p50", "(ms)", false},
                                {"p99", "round trip p99", "(ms)", false},
                                {"callsPerSecond", "64 in flight", "(calls/s)", true},
                                {"1MiB", "1 MiB round trip", "(ms)", false},
                                {"16MiB", "16 MiB round trip", "(ms)", false}};
  for (const char* transport : {"scheme", "message"}) {
    const auto& bare = bare_figures.at(transport).as_object();
    const auto& bridge = bridge_figures.at(transport).as_object();
    const json::object* framed =
        std::string_view(transport) == "scheme" ? &bare_figures.at("framed").as_object() : nullptr;
    for (const Figure& f : figures) {
      const auto value = [&](const json::object& o) { return o.at(f.key).to_number<double>(); };
      const double framed_value = framed ? value(*framed) : 0;
      print_row(transport, f.name, f.unit, value(bare), framed ? &framed_value : nullptr,
                value(bridge), f.higher_is_better);
    }
  }
  std::printf(
      "ratio: bridge cost over the bare echo (time: bridge / bare; throughput: bare / bridge);\n"
      "over fr.: the same against the bare echo doing the contract's framing (callbacks under\n"
      "random identifiers, the bridge's headers, the status header read) without a dispatcher\n");
}

[[noreturn]] void finish() {
  std::printf("%s\n", json::serialize(g_bridge).c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

// The median of each figure over the rounds.
json::object medians(const std::vector<json::object>& rounds) {
  json::object out;
  for (const auto& [transport, unused] : rounds.front()) {
    json::object figures;
    for (const auto& entry : rounds.front().at(transport).as_object()) {
      std::vector<double> values;
      for (const auto& round : rounds)
        values.push_back(round.at(transport).at(entry.key()).to_number<double>());
      std::sort(values.begin(), values.end());
      figures[entry.key()] = values[values.size() / 2];
    }
    out[transport] = std::move(figures);
  }
  return out;
}

// Echoes what it gets: JSON as JSON, bytes as bytes.
class BenchPlugin final : public casement::Plugin {
 public:
  std::string_view name() const override { return "bench"; }
  bool handle(casement::Invocation& call, std::string_view command) override {
    if (command != "echo") return false;
    if (auto* value = std::get_if<json::value>(&call.call.body))
      call.responder.resolve(*value);
    else
      call.responder.reply(casement::CallReply::ok_bytes(
          std::move(std::get<std::vector<std::uint8_t>>(call.call.body))));
    return true;
  }
};

bool handle(casement::Invocation& call) {
  if (call.call.command != "report") return false;
  const auto& body = std::get<json::value>(call.call.body).as_object();
  const std::string transport(body.at("transport").as_string());
  if (const auto* failure = body.if_contains("failure")) {
    std::fprintf(stderr, "the %s run failed: %s\n", transport.c_str(),
                 failure->as_string().c_str());
    std::_Exit(1);
  }
  g_bridge[transport] = body.at("figures");
  call.responder.resolve(nullptr);
  if (transport == "message") finish();
  return true;
}

casement::AppManifest manifest() {
  casement::AppManifest m;
  m.config.product_name = "Bridge benchmark";
  // The pages come from the front end's address, which makes them local.
  m.config.build.frontend_dir = g_origin;
  casement::WindowEntry entry;
  entry.title = "bridge benchmark";
  entry.url = boost::urls::url("about:blank");
  m.config.windows.push_back(entry);
  casement::CommandGrant grant;
  grant.windows.push_back(casement::expect(casement::GlobPattern::compile("main")));
  m.access.grant_table["plugin:bench|echo"] = {grant};
  return m;
}

// Measures the bridge once in this process and prints its figures as one JSON line.
[[noreturn]] void measure_bridge() {
  make_pages();
  const test_support::HttpServer server(test_support::serve_pages(g_pages, isolation));
  g_origin = server.origin();
  casement::Builder builder;
  builder.plugin(std::make_unique<BenchPlugin>());
  builder.command_handler(handle);
  builder.setup([](casement::App& app) -> casement::Result<void> {
    auto* view = casement::gtk::test_hook::webview(app, "main");
    webkit_web_view_load_uri(view, (g_origin + "/scheme.html").c_str());
    g_timeout_add_seconds(
        600,
        [](gpointer) -> gboolean {
          std::fputs("the benchmark did not finish in time\n", stderr);
          std::_Exit(1);
        },
        nullptr);
    return {};
  });
  std::move(builder).run(manifest());
}

}  // namespace

// Alternates the bare echo and the bridge, each in a fresh process, so that both meet the same
// conditions, and prints the median of every figure over the rounds.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--once") measure_bridge();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<json::object> bare, bridge;
  for (int r = 0; r < rounds; ++r) {
    bare.push_back(run_child(BARE_ECHO_BIN));
    bridge.push_back(run_child(std::string(argv[0]) + " --once"));
    std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
  }
  std::printf("median of %d rounds\n", rounds);
  print_table(medians(bare), medians(bridge));
}
