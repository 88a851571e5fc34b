#include "bridge_app.hpp"
#include <atomic>

#include <lib.hpp>

#include <memory>
#include <mutex>

#include <boost/json/value.hpp>

#include <casement/async.hpp>
#include <casement/builder.hpp>

#include "http_server.hpp"
#include "opener/opener.hpp"

namespace bridge_e2e {

// Generated at build time from Quenmoor's configuration and the test's capabilities, and the
// test's front end (bridge/frontend), served at the application's own origin.
casement::AppManifest generated_manifest(const casement::AssetStore& assets);
const casement::AssetStore& packed_assets();

namespace {

namespace json = boost::json;
using test_support::HttpServer;

e2e::Observed<std::vector<int>> g_recorded;

// The calls `hold` keeps unanswered until the test lets them go.
std::mutex g_held_mutex;
std::vector<casement::Invocation> g_held;

void record(const casement::CommandCall& call) {
  const int n = static_cast<int>(std::get<json::value>(call.body).at("n").to_number<double>());
  g_recorded.update([n](std::vector<int>& all) { all.push_back(n); });
}

const HttpServer& remote_server(HttpServer::Scheme scheme) {
  const auto remote_page = [](const test_support::HttpRequest&) {
    return test_support::HttpResponse{
        200, "text/html", {}, "<!doctype html><title>remote</title><body>remote page</body>"};
  };
  static const HttpServer http(remote_page);
  static const HttpServer https(remote_page, HttpServer::Scheme::https);
  return scheme == HttpServer::Scheme::https ? https : http;
}

json::value describe(const casement::CommandCall& call) {
  json::object out;
  if (auto* value = std::get_if<json::value>(&call.body)) {
    out["kind"] = "json";
    out["value"] = *value;
  } else {
    const auto& bytes = std::get<std::vector<std::uint8_t>>(call.body);
    out["kind"] = "bytes";
    out["bytes"] = json::array(bytes.begin(), bytes.end());
  }
  // Only requests of the custom scheme carry the page's Origin among their headers.
  out["transport"] = call.headers.contains("Origin") ? "scheme" : "message";
  if (auto it = call.headers.find("x-test"); it != call.headers.end()) out["x-test"] = it->second;
  return out;
}

bool handle(casement::Invocation& call) {
  const std::string& command = call.call.command;
  if (command == "describe") {
    call.responder.resolve(describe(call.call));
  } else if (command == "record") {
    record(call.call);
    call.responder.resolve(std::get<json::value>(call.call.body).at("n"));
  } else {
    // Quenmoor's own commands, as the program answers them.
    return quenmoor::handle_command(call);
  }
  return true;
}

// Answers from a worker thread of the shell's pool.
class TestPlugin final : public casement::Plugin {
 public:
  std::string_view name() const override { return "test"; }
  bool handle(casement::Invocation& call, std::string_view command) override {
    // Taken and let go unanswered: on this thread at once, or on a worker.
    if (command == "drop") return true;
    if (command == "drop_later") {
      casement::spawn([dropped = std::make_shared<casement::Invocation>(std::move(call))] {});
      return true;
    }
    // Recorded as it arrives, like `record`, and answered only when the test lets it go.
    if (command == "hold") {
      record(call.call);
      std::lock_guard lock(g_held_mutex);
      g_held.push_back(std::move(call));
      return true;
    }
    if (command != "later" && command != "bytes") return false;
    auto shared = std::make_shared<casement::Invocation>(std::move(call));
    const bool bytes = command == "bytes";
    casement::spawn([shared, bytes] {
      if (bytes)
        shared->responder.reply(casement::CallReply::ok_bytes({1, 2, 3, 255}));
      else
        shared->responder.resolve(describe(shared->call));
    });
    return true;
  }
};

// The desktop side of the link opener: counts, opens nothing.
class CountingOpener final : public opener::ExternalOpener {
 public:
  casement::Result<void> open(const std::string&) override {
    ++opens;
    return {};
  }
  casement::Result<void> open_with(const std::string&, const std::string&) override {
    ++opens;
    return {};
  }
  casement::Result<void> reveal(const std::vector<std::string>&) override { return {}; }
  std::atomic<int> opens{0};
};

const std::shared_ptr<CountingOpener> g_opener = std::make_shared<CountingOpener>();

casement::AppManifest manifest() {
  casement::AppManifest m = generated_manifest(packed_assets());
  // A second window, to which the grants of the window main do not reach.
  casement::WindowEntry other = m.config.windows.front();
  other.label = "other";
  other.title = "bridge other";
  m.config.windows.push_back(other);
  return m;
}

}  // namespace

std::string http_origin() { return remote_server(HttpServer::Scheme::http).origin(); }
std::string https_origin() { return remote_server(HttpServer::Scheme::https).origin(); }

int external_opens() { return g_opener->opens; }

std::vector<int> recorded() { return g_recorded.get(); }

bool wait_recorded(const std::function<bool(const std::vector<int>&)>& condition) {
  return g_recorded.wait_until(condition);
}

void let_held_calls_go() {
  std::vector<casement::Invocation> held;
  {
    std::lock_guard lock(g_held_mutex);
    held.swap(g_held);
  }
  // Their responders answer as they go, which is work for the UI thread.
  on_ui([&] { held.clear(); });
}

}  // namespace bridge_e2e

int main(int argc, char** argv) {
  e2e::run_tests_in_app(argc, argv, bridge_e2e::manifest(), [](casement::Builder& builder) {
    builder.plugin(std::make_unique<bridge_e2e::TestPlugin>());
    builder.plugin(opener::make_plugin({.open_links = false, .external = bridge_e2e::g_opener}));
    builder.command_handler(bridge_e2e::handle);
  });
}
