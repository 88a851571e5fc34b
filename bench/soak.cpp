// The soak: one program throughout, the shell as it runs (bridge, access rules, built-in file
// scheme, web views, sandbox), with a plug-in and pages of its own. Two windows keep 128 calls
// each in flight, one over the bridge's scheme and one over script messages, and fetch the
// built-in files the whole time, while this side reloads their pages with calls in flight and
// kills their web processes. Every call the program receives must be answered exactly once,
// none may reach the plug-in twice, and every answer a page sees must be its own. Prints a progress
// line on standard error, its figures at the end, and ends with status 1 on any loss or doubled
// answer.
//
//   soak [--quick] [--calls N] [--reloads N] [--kills N]
//     by default 1,000,000 calls, 1,000 reloads and 20 kills; quick: 4,000, 4 and 1
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <casement/app.hpp>
#include <casement/asset_store.hpp>
#include <casement/async.hpp>
#include <casement/builder.hpp>
#include <casement/fatal.hpp>

#include "core/assets/asset_server.hpp"
#include "core/test_hook.hpp"
#include "lib.hpp"
#include "processes.hpp"
#include "program.hpp"
#include "test_hook.hpp"

namespace soak_assets {
const casement::AssetStore& packed_assets();
}

namespace {

namespace json = boost::json;
using casement::Exchange;
using casement::ExchangeCounts;

struct Plan {
  long calls = 1'000'000;
  long reloads = 1'000;
  long kills = 20;
  long sample_every = 100'000;
  long warm_up = 200'000;
};

// One window and the pages it has shown.
struct View {
  View(const char* l, const char* p) : label(l), page(p) {}
  const char* label;
  const char* page;
  WebKitWebView* web = nullptr;
  // Whether the page shown has reported with calls in flight since it was committed.
  bool running = false;
  // The last report of the page load that reported last; once another load reports, it goes
  // into the totals.
  json::object last;
  long terminated = 0;
  bool finished = false;
};

// What the pages' last reports say, summed over every page load.
struct Totals {
  long loads = 0, started = 0, settled = 0, wrong = 0, strays = 0, stuck = 0, fallbacks = 0,
       files = 0, files_wrong = 0;
  // The pages that reported as they were being replaced, and their calls in flight then.
  long left = 0, left_min = 0, left_sum = 0;
  std::vector<std::string> wrong_examples;

  void add(const json::object& tally) {
    const auto n = [&](const char* field) { return tally.at(field).to_number<long>(); };
    ++loads;
    started += n("started");
    settled += n("settled");
    wrong += n("wrong");
    strays += n("strays");
    stuck += n("stuck");
    fallbacks += n("fallbacks");
    files += n("files");
    files_wrong += n("filesWrong");
    if (!tally.at("leftWith").is_null()) {
      left_min = left++ ? std::min(left_min, n("leftWith")) : n("leftWith");
      left_sum += n("leftWith");
    }
    if (n("wrong") > 0 && wrong_examples.size() < 10)
      wrong_examples.push_back(std::string(tally.at("transport").as_string()) +
                               " page: " + json::serialize(tally.at("firstWrong")));
  }
};

struct Sample {
  long calls;
  long rss_kib;
  long pss_kib;
};

struct Soak {
  Plan plan;
  std::shared_ptr<const casement::ExchangeLedger> ledger;
  std::array<View, 2> views{{{"scheme", "scheme.html"}, {"message", "message.html"}}};
  // Kept as the run goes, so that its books do not grow with it.
  Totals totals;
  long reloads = 0;
  long kills = 0;
  long reload_step = 0;
  long kill_step = 0;
  long next_reload = 0;
  long next_kill = 0;
  long next_sample = 0;
  int next_view = 0;
  bool killing = false;
  // Whether each web process killed ran in a process namespace of its own, as the sandbox's do.
  long killed_sandboxed = 0;
  std::vector<Sample> samples;
  gint64 started_us = g_get_monotonic_time();
  gint64 last_line_us = 0;
};

Soak g;
bool g_quick = false;

// A field of /proc/self/<file>, in KiB; -1 when missing.
long kib_of(const char* file, std::string_view field) {
  std::ifstream in(std::string("/proc/self/") + file);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return -1;
}

ExchangeCounts counts(Exchange kind) { return g.ledger->counts(kind); }

long calls_received() {
  return static_cast<long>(counts(Exchange::bridge_request).received +
                           counts(Exchange::bridge_message).received);
}

long calls_waiting() {
  return static_cast<long>(counts(Exchange::bridge_request).waiting +
                           counts(Exchange::bridge_message).waiting);
}

long pages_in_flight() {
  long sum = 0;
  for (const View& view : g.views)
    if (!view.last.empty()) sum += view.last.at("inFlight").to_number<long>();
  return sum;
}

// Takes a page's report. A page reports nothing once it has been told it is being replaced, so
// a report of another load than the last is from the page that followed.
void take_report(View& view, json::object tally) {
  const bool same = !view.last.empty() && view.last.at("load") == tally.at("load");
  if (!same) {
    if (!view.last.empty()) g.totals.add(view.last);
    view.running = tally.at("inFlight").to_number<long>() > 0;
  }
  view.last = std::move(tally);
}

std::string thousands(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return (n < 0 ? "-" : "") + digits;
}

double seconds_so_far() { return (g_get_monotonic_time() - g.started_us) / 1e6; }

// One line, rewritten in place on a terminal; elsewhere (a test's log) one every ten seconds.
void progress(bool last = false) {
  const bool terminal = isatty(STDERR_FILENO);
  const gint64 now = g_get_monotonic_time();
  if (!last && !terminal && now - g.last_line_us < 10'000'000) return;
  g.last_line_us = now;
  std::fprintf(stderr,
               "%ssoak %6.0f s: calls %s, in flight %ld, reloads %ld, kills %ld, files %s, "
               "RSS %.1f MiB%s",
               terminal ? "\r" : "", seconds_so_far(), thousands(calls_received()).c_str(),
               pages_in_flight(), g.reloads, g.kills,
               thousands(static_cast<long>(counts(Exchange::file).answered)).c_str(),
               kib_of("status", "VmRSS:") / 1024.0, terminal && !last ? "   " : "\n");
  std::fflush(stderr);
}

// The calls the plug-in takes, by window, page load and number: a call taken twice was sent
// twice, and ran twice. Only each window's last two page loads are kept, the one shown and the
// one before, whose calls may still be on their way. UI thread.
class Arrivals {
 public:
  // Whether call `i` of page load `load` in `window` comes for the first time.
  bool first(const std::string& window, std::string_view load, std::int64_t i) {
    auto& loads = m_loads[window];
    auto it = std::find_if(loads.begin(), loads.end(),
                           [&](const auto& entry) { return entry.first == load; });
    if (it == loads.end()) {
      if (loads.size() == 2) loads.pop_front();
      loads.emplace_back(std::string(load), std::unordered_set<std::int64_t>());
      it = std::prev(loads.end());
    }
    return it->second.insert(i).second;
  }

 private:
  std::map<std::string, std::deque<std::pair<std::string, std::unordered_set<std::int64_t>>>>
      m_loads;
};

// Echoes, answers from the pool and fails on purpose; "secret" is never granted.
class SoakPlugin final : public casement::Plugin {
 public:
  std::string_view name() const override { return "soak"; }
  bool handle(casement::Invocation& call, std::string_view command) override {
    note_arrival(call);
    // Only requests of the bridge's scheme carry the page's Origin.
    const char* via = call.call.headers.contains("Origin") ? "scheme" : "message";
    const auto* body = std::get_if<json::value>(&call.call.body);
    const json::value i = body && body->is_object() && body->as_object().contains("i")
                              ? body->as_object().at("i")
                              : json::value();
    if (command == "echo" && !body) {
      call.responder.reply(casement::CallReply::ok_bytes(
          std::move(std::get<std::vector<std::uint8_t>>(call.call.body))));
    } else if (command == "echo") {
      call.responder.resolve({{"i", i}, {"via", via}});
    } else if (command == "later") {
      casement::spawn([held = std::make_shared<casement::Invocation>(std::move(call)), i, via] {
        held->responder.resolve({{"i", i}, {"via", via}});
      });
    } else if (command == "fail") {
      call.responder.reject("failed " + json::serialize(i));
    } else if (command == "secret") {
      call.responder.resolve("a refused command ran");
    } else {
      return false;
    }
    return true;
  }

  long taken_twice = 0;

 private:
  void note_arrival(const casement::Invocation& call) {
    const auto* body = std::get_if<json::value>(&call.call.body);
    if (!body || !body->is_object()) return;
    const auto* load = body->as_object().if_contains("load");
    const auto* i = body->as_object().if_contains("i");
    if (load && load->is_string() && i && i->is_int64() &&
        !m_arrivals.first(call.window, load->as_string(), i->as_int64()))
      ++taken_twice;
  }

  Arrivals m_arrivals;
};

SoakPlugin* g_plugin = nullptr;

View* view_of(WebKitWebView* web) {
  for (View& view : g.views)
    if (view.web == web) return &view;
  return nullptr;
}

// The page's messages: {files: true} asks for the store's files and sizes; {tally} reports.
gboolean page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                      gpointer data) {
  View& view = *static_cast<View*>(data);
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message), g_free);
  const json::object read = json::parse(text.get()).as_object();
  std::string answer = "null";
  if (read.contains("files")) {
    json::object files;
    for (const casement::AssetEntry& entry : soak_assets::packed_assets().files) {
      const auto bytes = casement::read_asset(soak_assets::packed_assets(), entry.key);
      if (!bytes) bench::fail("the store's " + std::string(entry.key) + " is damaged");
      files[entry.key] = bytes->size();
    }
    answer = json::serialize(files);
  } else {
    take_report(view, read.at("tally").as_object());
  }
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), answer.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

void load_changed(WebKitWebView* web, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) view_of(web)->running = false;
}

void web_process_terminated(WebKitWebView* web, WebKitWebProcessTerminationReason, gpointer) {
  View& view = *view_of(web);
  ++view.terminated;
  view.running = false;
}

long terminations() {
  long sum = 0;
  for (const View& view : g.views) sum += view.terminated;
  return sum;
}

// Kills the web process that works hardest over a quarter of a second: one of the two pages',
// which are busy the whole time. WebKit keeps other web processes beside them (a spare for the
// next page), and killing one of those can make WebKit stop the whole program.
void kill_a_page_process() {
  g.killing = true;
  auto before = std::make_unique<std::map<pid_t, double>>();
  for (const auto& [pid, name] : test_support::descendants(getpid()))
    if (name.starts_with("WebKitWebProces")) (*before)[pid] = test_support::cpu_ms(pid);
  g_timeout_add(
      250,
      [](gpointer data) -> gboolean {
        const std::unique_ptr<std::map<pid_t, double>> before(
            static_cast<std::map<pid_t, double>*>(data));
        pid_t busiest = 0;
        double most = -1;
        for (const auto& [pid, used] : *before)
          if (const double now = test_support::cpu_ms(pid) - used; now > most)
            most = now, busiest = pid;
        if (busiest == 0) bench::fail("no web process to kill");
        const auto namespace_of = [](const std::string& pid) {
          std::error_code error;
          return std::filesystem::read_symlink("/proc/" + pid + "/ns/pid", error);
        };
        if (namespace_of(std::to_string(busiest)) != namespace_of("self")) ++g.killed_sandboxed;
        kill(busiest, SIGKILL);
        ++g.kills;
        g.killing = false;
        return G_SOURCE_REMOVE;
      },
      before.release());
}

void reload_one() {
  for (int tries = 0; tries < 2; ++tries) {
    View& view = g.views[g.next_view];
    g.next_view = (g.next_view + 1) % 2;
    if (!view.running) continue;
    // The page stays until the next one is committed, and may report once more.
    view.running = false;
    webkit_web_view_reload(view.web);
    ++g.reloads;
    g.next_reload += g.reload_step;
    return;
  }
}

void report_and_exit();

// Waits for the program's last answers, then reports.
gboolean drained(gpointer) {
  static const gint64 deadline = g_get_monotonic_time() + 30'000'000;
  const bool waiting = calls_waiting() > 0 || counts(Exchange::file).waiting > 0;
  if (waiting && g_get_monotonic_time() < deadline) return G_SOURCE_CONTINUE;
  report_and_exit();
  return G_SOURCE_REMOVE;
}

void page_finished(GObject* source, GAsyncResult* result, gpointer data) {
  View& view = *static_cast<View*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value)
    bench::fail(std::string("the ") + view.label + " page did not finish: " + error->message);
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
  g_object_unref(value);
  take_report(view, json::parse(text.get()).as_object());
  view.finished = true;
  if (std::all_of(g.views.begin(), g.views.end(), [](const View& v) { return v.finished; }))
    g_timeout_add(20, drained, nullptr);
}

// The pages stop starting calls and answer once every call of theirs has settled; a call that
// never settles on a live page leaves its page unfinished, which the report after 30 s shows.
void finish_pages() {
  for (View& view : g.views)
    webkit_web_view_call_async_javascript_function(view.web, "return await window.soakFinish()", -1,
                                                   nullptr, nullptr, nullptr, nullptr,
                                                   page_finished, &view);
  g_timeout_add_seconds(
      30,
      [](gpointer) -> gboolean {
        report_and_exit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// Runs every 10 ms: samples memory, reloads and kills on schedule, and finishes.
gboolean conduct(gpointer) {
  const long received = calls_received();
  while (received >= g.next_sample) {
    g.samples.push_back(
        {g.next_sample, kib_of("status", "VmRSS:"), kib_of("smaps_rollup", "Pss:")});
    g.next_sample += g.plan.sample_every;
  }
  if (g.reloads < g.plan.reloads && received >= g.next_reload) reload_one();
  if (g.kills < g.plan.kills && received >= g.next_kill && !g.killing) {
    g.next_kill += g.kill_step;
    kill_a_page_process();
  }
  const bool all_running =
      std::all_of(g.views.begin(), g.views.end(), [](const View& v) { return v.running; });
  if (received >= g.plan.calls && g.reloads == g.plan.reloads && g.kills == g.plan.kills &&
      !g.killing && terminations() >= g.kills && all_running) {
    finish_pages();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void report_and_exit() {
  progress(true);
  std::vector<std::string> faults;
  const auto fault_if = [&](bool bad, const std::string& what) {
    if (bad) faults.push_back(what);
  };

  std::printf("\nsoak: %s calls in %.0f s, %ld reloads, %ld web-process kills, %s files fetched\n",
              thousands(calls_received()).c_str(), seconds_so_far(), g.reloads, g.kills,
              thousands(static_cast<long>(counts(Exchange::file).answered)).c_str());
  std::printf("\nreceived by the program     received   answered  answered again  unanswered\n");
  for (const auto& [name, kind] : {std::pair{"bridge requests (scheme)", Exchange::bridge_request},
                                   std::pair{"script messages", Exchange::bridge_message},
                                   std::pair{"built-in files", Exchange::file}}) {
    const ExchangeCounts c = counts(kind);
    std::printf("  %-24s %10s %10s %15s %11s\n", name, thousands(c.received).c_str(),
                thousands(c.answered).c_str(), thousands(c.answered_again).c_str(),
                thousands(c.waiting).c_str());
    fault_if(c.answered_again > 0, std::string(name) + " answered twice");
    fault_if(c.waiting > 0, std::string(name) + " never answered");
  }

  std::printf("  calls the plug-in took twice (told by page load and number): %ld\n",
              g_plugin->taken_twice);
  fault_if(g_plugin->taken_twice > 0, "calls ran twice");

  for (View& view : g.views)
    if (!view.last.empty()) g.totals.add(std::exchange(view.last, {}));
  const Totals& t = g.totals;
  const long answered = static_cast<long>(counts(Exchange::bridge_request).answered +
                                          counts(Exchange::bridge_message).answered);
  std::printf(
      "\nseen by the pages (%ld page loads reported):\n"
      "  calls started %s, settled %s, wrong answers %ld, stray answers %ld, stuck over 30 s "
      "%ld\n"
      "  files fetched %s, wrong %ld\n",
      t.loads, thousands(t.started).c_str(), thousands(t.settled).c_str(), t.wrong, t.strays,
      t.stuck, thousands(t.files).c_str(), t.files_wrong);
  for (const std::string& example : t.wrong_examples) std::printf("  %s\n", example.c_str());
  fault_if(t.wrong > 0, "pages got wrong answers");
  fault_if(t.strays > 0, "pages got answers to calls they did not make, or twice");
  fault_if(t.stuck > 0, "calls waited over 30 s on a live page");
  fault_if(t.files_wrong > 0, "built-in files came back wrong");
  fault_if(t.settled > answered, "pages settled more calls than the program answered");
  if (t.left > 0)
    std::printf(
        "  pages replaced with calls in flight: %ld, leaving %ld of them at least, %.0f on "
        "average\n  scheme pages that moved to script messages while shown: %ld\n",
        t.left, t.left_min, static_cast<double>(t.left_sum) / t.left, t.fallbacks);
  fault_if(t.left > 0 && t.left_min == 0, "a page was replaced with no call in flight");
  for (const View& view : g.views) {
    std::printf("  %s window: web process ended %ld times\n", view.label, view.terminated);
    fault_if(!view.finished, std::string("the ") + view.label + " page never finished");
  }
  fault_if(terminations() != g.kills, "kills and ended web processes differ");
  std::printf("  web processes killed inside the sandbox: %ld of %ld\n", g.killed_sandboxed,
              g.kills);

  std::printf("\nthe UI process's memory\n       calls   VmRSS MiB   PSS MiB\n");
  for (const Sample& s : g.samples)
    std::printf("  %10s %11.1f %9.1f\n", thousands(s.calls).c_str(), s.rss_kib / 1024.0,
                s.pss_kib / 1024.0);
  const auto warm = std::find_if(g.samples.begin(), g.samples.end(),
                                 [](const Sample& s) { return s.calls >= g.plan.warm_up; });
  if (warm != g.samples.end() && warm + 1 != g.samples.end()) {
    const Sample& last = g.samples.back();
    long low = warm->rss_kib, high = warm->rss_kib;
    for (auto s = warm; s != g.samples.end(); ++s)
      low = std::min(low, s->rss_kib), high = std::max(high, s->rss_kib);
    std::printf(
        "growth from %s to %s calls: VmRSS %+.1f MiB, PSS %+.1f MiB (VmRSS within "
        "%.1f MiB of itself over those samples)\n",
        thousands(warm->calls).c_str(), thousands(last.calls).c_str(),
        (last.rss_kib - warm->rss_kib) / 1024.0, (last.pss_kib - warm->pss_kib) / 1024.0,
        (high - low) / 1024.0);
  }

  for (const std::string& fault : faults) std::printf("FAULT: %s\n", fault.c_str());
  std::printf("%s\n",
              faults.empty() ? "nothing lost, nothing answered or run twice" : "soak failed");
  std::fflush(stdout);
  // WebKit's processes are left to end with the connection, as the benchmarks leave them.
  std::_Exit(faults.empty() ? 0 : 1);
}

casement::AppManifest manifest() {
  casement::AppManifest m;
  m.config.product_name = "Soak";
  m.assets = &soak_assets::packed_assets();
  for (const View& view : g.views) {
    casement::WindowEntry entry;
    entry.label = view.label;
    entry.title = std::string("soak ") + view.label;
    entry.url = boost::urls::url(std::string("casement://localhost/soak/") + view.page);
    m.config.windows.push_back(entry);
  }
  casement::CommandGrant grant;
  grant.windows.push_back(casement::expect(casement::GlobPattern::compile("*")));
  for (const char* command : {"echo", "later", "fail"})
    m.access.grant_table[std::string("plugin:soak|") + command] = {grant};
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  g_quick = bench::quick_run(argc, argv);
  if (g_quick) g.plan = {4'000, 4, 1, 1'000, 2'000};
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view option = argv[i];
    long* value = option == "--calls"     ? &g.plan.calls
                  : option == "--reloads" ? &g.plan.reloads
                  : option == "--kills"   ? &g.plan.kills
                                          : nullptr;
    if (value) *value = std::stol(argv[++i]);
  }
  if (g.plan.calls <= 0 || g.plan.reloads < 0 || g.plan.kills < 0)
    bench::fail("usage: soak [--quick] [--calls N] [--reloads N] [--kills N]");
  // Reloads and kills come at even steps of the calls, the kills halfway between their steps.
  g.reload_step = g.plan.calls / std::max(g.plan.reloads, 1L);
  g.kill_step = g.plan.calls / std::max(g.plan.kills, 1L);
  g.next_reload = g.reload_step;
  g.next_kill = g.kill_step / 2;
  casement::Builder builder;
  auto plugin = std::make_unique<SoakPlugin>();
  g_plugin = plugin.get();
  builder.plugin(std::move(plugin));
  builder.command_handler(quenmoor::handle_command);
  builder.setup([](casement::App& app) -> casement::Result<void> {
    g.ledger = casement::test_hook::keep_exchange_ledger(app);
    for (View& view : g.views) {
      view.web = casement::gtk::test_hook::webview(app, view.label);
      WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view.web);
      g_signal_connect(manager, "script-message-with-reply-received::soak",
                       G_CALLBACK(page_message), &view);
      webkit_user_content_manager_register_script_message_handler_with_reply(manager, "soak",
                                                                             nullptr);
      g_signal_connect(view.web, "load-changed", G_CALLBACK(load_changed), nullptr);
      g_signal_connect(view.web, "web-process-terminated", G_CALLBACK(web_process_terminated),
                       nullptr);
    }
    g_timeout_add(10, conduct, nullptr);
    g_timeout_add_seconds(
        1,
        [](gpointer) -> gboolean {
          progress();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
    bench::exit_after(g_quick ? 240 : 3600);
    return {};
  });
  std::move(builder).run(manifest());
}
