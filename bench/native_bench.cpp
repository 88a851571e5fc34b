// The native side of the bridge and of the built-in files, without WebKit: one call through each
// transport's exchange functions (the request or message as plain data in, the answer out), with
// Quenmoor's compiled access rules and command handler, and one answer of the built-in file
// handler per front-end file. The plug-in behind a granted call answers at once, so what is
// timed is the bridge's own path.
//
//   native_bench [Google Benchmark flags]       time per call
//   native_bench --instructions <case> <count>  runs one case <count> times with callgrind's
//                                               collection on (under valgrind; a no-op else)
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/url/parse.hpp>

#include <casement/context.hpp>

#include "context.hpp"
#include "core/assets/asset_server.hpp"
#include "core/bridge/exchange.hpp"
#include "core/bridge/names.hpp"
#include "core/bridge/origin.hpp"
#include "lib.hpp"

namespace {

using namespace casement;

constexpr std::string_view key = "AAAAAAAAAAAAAAAAAAAAAA";
constexpr std::string_view schemes[] = {"casement", "ipc"};
constexpr const char* local_page = "casement://localhost";
constexpr const char* remote_page = "https://quenmoor.example";

// A page's address, parsed once.
const boost::urls::url& address_of(std::string_view origin) {
  static const boost::urls::url local(std::string(local_page) + "/"),
      remote(std::string(remote_page) + "/");
  return origin == local_page ? local : remote;
}

// Stands in for the built-in app module: answers at once.
class AppStandIn final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool handle(Invocation& call, std::string_view command) override {
    if (command != "version") return false;
    call.responder.resolve("1.0.0");
    return true;
  }
};

// One web view's bridge with Quenmoor's access rules and handler; tasks posted to the UI thread
// run at once (every call here is answered on it anyway).
struct Bridge {
  AppManifest manifest =
      generate_context([] { return quenmoor::generated_manifest(quenmoor::packed_assets()); });
  PluginRegistry plugins;
  CommandHandler handler = quenmoor::handle_command;
  Dispatcher dispatcher{std::string(key), manifest.access, frontend_base(manifest.config.build),
                        plugins, handler};
  bridge::CallRoute route{dispatcher, CallSite{"main", "main", schemes},
                          [](std::function<void()> task) { task(); }};
  std::size_t answered = 0;  // bytes of answers, so that none is optimised away

  Bridge() { plugins.add(std::make_unique<AppStandIn>()); }

  static SchemeRequest request(std::string_view command, const char* origin, std::string body) {
    const std::string path = "/" + std::string(command);
    return SchemeRequest{"ipc://localhost" + path,
                         path,
                         {{"Origin", origin},
                          {"Content-Type", "application/json"},
                          {std::string(bridge::callback_header), "1234567"},
                          {std::string(bridge::error_header), "7654321"},
                          {std::string(bridge::invoke_key_header), std::string(key)}},
                         std::vector<std::uint8_t>(body.begin(), body.end())};
  }
  // A message's text, made anew for each call as each message brings its own.
  static std::string message(std::string_view command, std::string_view payload) {
    return "{\"cmd\":\"" + std::string(command) +
           "\",\"callback\":1234567,\"error\":7654321,\"payload\":" + std::string(payload) +
           ",\"options\":{},\"" + std::string(bridge::message_key_member) + "\":\"" +
           std::string(key) + "\"}";
  }

  void over_scheme(SchemeRequest request) {
    bridge::exchange_scheme_request(std::move(request), route, [this](SchemeResponse response) {
      answered += response.body_bytes().size();
    });
  }
  // The shell reads a page's address once per page and copies it into each of its messages.
  void over_message(const std::string& text, const char* origin) {
    const auto count = [this](bridge::MessageAnswer answer) {
      answered += std::visit(
          [](const auto& a) -> std::size_t {
            if constexpr (requires { a.data; })
              return a.data.size();
            else
              return a.text.size();
          },
          answer);
    };
    bridge::exchange_script_message({text, address_of(origin)}, route, count);
  }
};

struct Case {
  std::string name;
  std::function<void()> once;
};

std::vector<Case> cases(Bridge& b) {
  const char* version = "plugin%3Aapp%7Cversion";
  std::vector<Case> out = {
      {"scheme/parse",
       [&b] {
         auto call = bridge::read_scheme_request(
             Bridge::request("greet", local_page, R"({"name":"bench"})"));
         b.answered += call->command.size();
       }},
      {"scheme/granted",
       [&b, version] { b.over_scheme(Bridge::request(version, local_page, "{}")); }},
      {"scheme/refused",
       [&b, version] { b.over_scheme(Bridge::request(version, remote_page, "{}")); }},
      {"scheme/greet",
       [&b] { b.over_scheme(Bridge::request("greet", local_page, R"({"name":"bench"})")); }},
      {"message/parse",
       [&b] {
         const std::string text = Bridge::message("greet", R"({"name":"bench"})");
         auto call = bridge::read_script_message(text, address_of(local_page));
         b.answered += call->command.size();
       }},
      {"message/granted",
       [&b] { b.over_message(Bridge::message("plugin:app|version", "{}"), local_page); }},
      {"message/refused",
       [&b] { b.over_message(Bridge::message("plugin:app|version", "{}"), remote_page); }},
      {"message/greet",
       [&b] { b.over_message(Bridge::message("greet", R"({"name":"bench"})"), local_page); }},
  };
  static const AssetServer server(quenmoor::packed_assets());
  for (const AssetEntry& entry : quenmoor::packed_assets().files) {
    const std::string file(entry.key);
    out.push_back({"file " + file, [&b, file] {
                     // As the shell answers: at once when the file is small, else through handle().
                     const AssetRequest request{local_page + file, local_page};
                     auto answer = server.quick_answer(request);
                     if (!answer) answer = server.handle(request);
                     b.answered += answer->body_bytes().size();
                   }});
  }
  return out;
}

// Runs one case under callgrind's collection only, after a few untimed calls.
int count_instructions(Bridge& bridge, const std::string& name, long count) {
  for (const Case& c : cases(bridge)) {
    if (c.name != name) continue;
    for (int i = 0; i < 100; ++i) c.once();
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < count; ++i) c.once();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("{\"calls\": %ld, \"answered\": %zu}\n", count, bridge.answered);
    return 0;
  }
  std::fprintf(stderr, "no case named %s\n", name.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Bridge bridge;
  if (argc == 4 && std::string(argv[1]) == "--instructions")
    return count_instructions(bridge, argv[2], std::atol(argv[3]));
  for (const Case& c : cases(bridge))
    benchmark::RegisterBenchmark(c.name.c_str(), [once = c.once](benchmark::State& state) {
      for (auto _ : state) once();
    });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
