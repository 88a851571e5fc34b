// The built-in page files fetched through the shell's own scheme from a real page, beside the
// bare WebKitGTK program (bare_assets.cpp) serving the same bytes from memory, measured in the
// same run; then what decompressing each file costs on its own. Prints one table of each.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <casement/app.hpp>
#include <casement/builder.hpp>
#include <casement/fatal.hpp>

#include "core/assets/asset_server.hpp"
#include "gtk/test_hook.hpp"

namespace assets_bench {
const casement::AssetStore& packed_assets();
}

namespace {

namespace json = boost::json;
using assets_bench::packed_assets;

constexpr const char* app_page = "casement://localhost/";
constexpr const char* app_origin = "casement://localhost";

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

std::string page() {
  json::array files;
  for (const casement::AssetEntry& entry : packed_assets().files) {
    const auto bytes = casement::read_asset(packed_assets(), entry.key);
    if (!bytes) throw std::runtime_error("the store's " + std::string(entry.key) + " is damaged");
    files.push_back({{"path", entry.key}, {"size", bytes->size()}});
  }
  return "<!doctype html><title>assets</title><script>" + read_file(BENCH_JS) + R"(
const I = window.__CASEMENT_INTERNALS__;
measureFiles()" +
         json::serialize(files) +
         R"()
  .then((figures) => I.invoke('report', figures))
  .catch((e) => I.invoke('report', {failure: String(e)}));
</script>)";
}

bool handle(casement::Invocation& call) {
  if (call.call.command != "report") return false;
  const auto& body = std::get<json::value>(call.call.body).as_object();
  if (const auto* failure = body.if_contains("failure")) {
    std::fprintf(stderr, "the page failed: %s\n", failure->as_string().c_str());
    std::_Exit(1);
  }
  std::printf("%s\n", json::serialize(json::object{{"page", body}}).c_str());
  std::fflush(stdout);
  std::_Exit(0);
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

// Measures the built-in files once in this process and prints the page's figures as one JSON
// line.
[[noreturn]] void measure_shell() {
  casement::Builder builder;
  builder.command_handler(handle);
  builder.setup([](casement::App& app) -> casement::Result<void> {
    auto* view = casement::gtk::test_hook::webview(app, "main");
    // Loaded at the application's origin, the page's fetches are same-origin, as the welcome
    // page's own are.
    webkit_web_view_load_html(view, page().c_str(), app_page);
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

// The median time of one call of `work`, in microseconds, over batches long enough for the
// steady clock.
double microseconds_per_call(const std::function<std::size_t()>& work) {
  using Clock = std::chrono::steady_clock;
  volatile std::size_t sink = 0;
  int per_batch = 1;
  for (;;) {
    const auto start = Clock::now();
    for (int i = 0; i < per_batch; ++i) sink = sink + work();
    if (Clock::now() - start > std::chrono::milliseconds(10)) break;
    per_batch *= 2;
  }
  std::vector<double> times;
  for (int b = 0; b < 15; ++b) {
    const auto start = Clock::now();
    for (int i = 0; i < per_batch; ++i) sink = sink + work();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                    per_batch);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Per file, the decompression and the whole answer that the shell's worker makes for a request.
void print_decoding() {
  const casement::AssetStore& store = packed_assets();
  const casement::AssetServer server(store);
  std::printf("\nwhat the shell's worker does per request, timed alone in this process\n");
  std::printf("%-26s %8s %8s %12s %12s\n", "", "bytes", "brotli", "decode (us)", "answer (us)");
  for (const casement::AssetEntry& entry : store.files) {
    const std::string key(entry.key);
    const std::size_t size = casement::read_asset(store, key)->size();
    const double decode =
        microseconds_per_call([&] { return casement::read_asset(store, key)->size(); });
    const casement::AssetRequest request{app_origin + key, app_origin};
    const double answer =
        microseconds_per_call([&] { return server.handle(request).body_bytes().size(); });
    std::printf("%-26s %8zu %8zu %12.2f %12.2f\n", key.c_str(), size, entry.brotli.size(), decode,
                answer);
  }
  std::printf(
      "decode: read_asset, one brotli stream to bytes; answer: AssetServer::handle, the whole\n"
      "answer (path, lookup, decode, content type); the bare program pays neither\n");
}

struct Spread {
  double median, min, max;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

const json::object& files_of(const json::object& run) {
  return run.at("page").at("files").as_object();
}

// Both programs must have served the same files alike, each naming its own page as the reader,
// and every fetch of the bare page must have reached its handler rather than a cache.
void check_alike(const json::object& bare, const json::object& shell) {
  const auto fail = [](const std::string& what) {
    throw std::runtime_error("the two programs are not comparable: " + what);
  };
  if (bare.at("answered").to_number<double>() < bare.at("page").at("requests").to_number<double>())
    fail("some of the bare page's fetches did not reach its handler");
  if (files_of(bare).size() != files_of(shell).size()) fail("they serve different files");
  for (const auto& [path, ours] : files_of(shell)) {
    const auto* theirs = files_of(bare).if_contains(path);
    if (!theirs) fail(std::string(path) + " is not served by the bare program");
    for (const char* field : {"size", "type"})
      if (theirs->at(field) != ours.at(field))
        fail(std::string(path) + " differs in " + field + ": " +
             json::serialize(theirs->at(field)) + " and " + json::serialize(ours.at(field)));
    if (theirs->at("reader") != bare.at("page").at("origin") ||
        ours.at("reader") != shell.at("page").at("origin"))
      fail(std::string(path) + " names another reader than its page");
  }
}

void print_spread(const Spread& s, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, s.median, s.min, s.max);
  std::printf(" %24s", text);
}

// One table for one figure: per file, both programs and the ratio, median [min, max] over rounds.
// The ratio is taken within each round, where the two met the same conditions.
void print_figure(const char* title, const char* key, bool higher_is_better,
                  const std::vector<json::object>& bare, const std::vector<json::object>& shell) {
  std::printf("\n%-26s %24s %24s %24s\n", title, "bare", "shell", "ratio");
  for (const auto& entry : files_of(shell.front())) {
    std::vector<double> b, s, r;
    for (std::size_t i = 0; i < bare.size(); ++i) {
      b.push_back(files_of(bare[i]).at(entry.key()).at(key).to_number<double>());
      s.push_back(files_of(shell[i]).at(entry.key()).at(key).to_number<double>());
      r.push_back(higher_is_better ? b.back() / s.back() : s.back() / b.back());
    }
    std::printf("%-26s", std::string(entry.key()).c_str());
    print_spread(spread(b), "%.0f [%.0f, %.0f]");
    print_spread(spread(s), "%.0f [%.0f, %.0f]");
    print_spread(spread(r), "%.2fx [%.2f, %.2f]");
    std::printf("\n");
  }
}

}  // namespace

// Alternates the bare program and the shell, each in a fresh process, so that both meet the same
// conditions, and prints the median of every figure over the rounds.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--once") measure_shell();
  try {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<json::object> bare, shell;
    for (int r = 0; r < rounds; ++r) {
      bare.push_back(run_child(BARE_ASSETS_BIN));
      shell.push_back(run_child(std::string(argv[0]) + " --once"));
      check_alike(bare.back(), shell.back());
      std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
    }
    std::printf(
        "median [min, max] of %d rounds; the page's clock steps by %g ms, so each time\n"
        "is a batch of 100 sequential requests divided; ratio: the shell's cost over the\n"
        "bare program's (time: shell / bare; throughput: bare / shell), per round\n",
        rounds, shell.front().at("page").at("clockTick").to_number<double>());
    print_figure("one at a time (us/request)", "microseconds", false, bare, shell);
    print_figure("32 in flight (requests/s)", "perSecond", true, bare, shell);
    print_decoding();
  } catch (const std::exception& e) {
    casement::fatal_exit(e.what());
  }
}
