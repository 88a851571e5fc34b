/*
 * Runs the application's loop on the main thread and the googletest suite on a second, detached
 * one, and carries work and answers between the two. `main` starts both; `set_up` fills the
 * globals on the loop's thread, and only then does the `ready` promise release the tests. From
 * there a test goes through `on_ui`, which posts a task to the loop and waits; `run` uses it to
 * start a script in a page, and `load` polls with `run`. In the other direction, calls made by a
 * page reach `handle` or `TestPlugin`, and what `record` stores is read back under a mutex.
 */
#include "driver.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>

#include <casement/async.hpp>
#include <casement/builder.hpp>
#include <casement/fatal.hpp>

#include "core/test_hook.hpp"
#include "gtk/test_hook.hpp"

namespace bridge_e2e {

// Generated at build time from Quenmoor's configuration and the test's capabilities, and the
// test's front end (bridge/frontend), served at the application's own origin.
casement::AppManifest generated_manifest(const casement::AssetStore& assets);
const casement::AssetStore& packed_assets();

namespace {

namespace json = boost::json;

// Written by `set_up` before `ready` is set and only read afterwards, so the test thread needs no
// lock for this pointer or for the two origins below.
casement::App* g_app = nullptr;
std::string g_http, g_https;
// Guards `g_recorded`, which the command handler appends to while the test thread may be copying
// it.
std::mutex g_record_mutex;
std::vector<int> g_recorded;

// Has static storage, which is what allows SOUP_MEMORY_STATIC below: libsoup keeps the pointer and
// makes no copy.
constexpr const char* remote_page = "<!doctype html><title>remote</title><body>remote page</body>";

// Ignores the requested path, so `/remote.html`, `/again.html` and anything else return the same
// page with status 200.
void serve_remote(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, remote_page,
                                   std::strlen(remote_page));
}

// Starts a server on the loopback address and returns its origin without a trailing slash, so
// callers append a path. A null certificate gives plain http. The server is served by the loop of
// the calling thread and stays up as long as the process.
std::string listen(GTlsCertificate* certificate) {
  SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
  soup_server_add_handler(server, nullptr, serve_remote, nullptr, nullptr);
  GError* error = nullptr;
  const auto options = SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                               (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
  // Port 0 lets the system choose a free port, so parallel runs do not collide; the chosen one is
  // read back from the server's URIs.
  if (!soup_server_listen_local(server, 0, options, &error))
    throw std::runtime_error(std::string("cannot listen: ") + error->message);
  GSList* uris = soup_server_get_uris(server);
  const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return std::string(certificate ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
}

// Must run on the UI thread, hence inside `on_ui` when a test needs it. An unknown label throws,
// and `on_ui` hands that exception to the test.
WebKitWebView* webview(const std::string& label) {
  WebKitWebView* view = casement::gtk::test_hook::webview(*g_app, label);
  if (!view) throw std::runtime_error("no window " + label);
  return view;
}

casement::Result<void> set_up(casement::App& app) {
  g_app = &app;
  WebKitWebContext* context = webkit_web_view_get_context(webview("main"));
  for (const char* label : {"main", "other"})
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(webview(label)), TRUE);
  GError* error = nullptr;
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_files(BRIDGE_TLS_CERT, BRIDGE_TLS_KEY, &error);
  if (!certificate) return casement::Error{std::string("certificate: ") + error->message};
  // The test build trusts its own self-signed certificate for the loopback host only.
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, "127.0.0.1");
  // The servers start after the certificate has loaded, since the second one needs it.
  g_http = listen(nullptr);
  g_https = listen(certificate);
  return {};
}

// Echoes a call as JSON. Members keep the order of insertion, and tests compare the serialized
// text, so the order of these assignments matters: the body `{n: 7}` sent over the scheme gives
// `{"kind":"json","value":{"n":7},"transport":"scheme"}`.
json::value describe(const casement::CommandCall& call) {
  json::object out;
  if (auto* value = std::get_if<json::value>(&call.body)) {
    out["kind"] = "json";
    out["value"] = *value;
  } else {
    const auto& bytes = std::get<std::vector<std::uint8_t>>(call.body);
    out["kind"] = "bytes";
    // Bytes become an array of numbers, so a body of 1, 2, 255 shows as `[1,2,255]`.
    out["bytes"] = json::array(bytes.begin(), bytes.end());
  }
  // Only requests of the custom scheme carry the page's Origin among their headers.
  out["transport"] = call.headers.contains("Origin") ? "scheme" : "message";
  if (auto it = call.headers.find("x-test"); it != call.headers.end()) out["x-test"] = it->second;
  return out;
}

// Returning false leaves the responder untouched, which marks the command as not handled here.
bool handle(casement::Invocation& call) {
  const std::string& command = call.call.command;
  if (command == "describe") {
    call.responder.resolve(describe(call.call));
  } else if (command == "record") {
    // Expects a JSON object with a number `n`; a bytes body, a missing member or another type
    // throws before anything is recorded.
    const auto& body = std::get<json::value>(call.call.body);
    const int n = static_cast<int>(body.at("n").to_number<double>());
    std::lock_guard lock(g_record_mutex);
    // Stored before the answer is sent, so a page that has its answer can rely on `recorded()`
    // containing `n`.
    g_recorded.push_back(n);
    call.responder.resolve(n);
  } else if (command == "greet") {
    // Tolerates any body: bytes, an array, or a missing or non-string `name` all give "Hello, !".
    const auto* body = std::get_if<json::value>(&call.call.body);
    const auto* name = body && body->is_object() ? body->as_object().if_contains("name") : nullptr;
    call.responder.resolve(json::string(
        "Hello, " + std::string(name && name->is_string() ? name->as_string() : "") + "!"));
  } else {
    return false;
  }
  return true;
}

// Answers from a worker thread of the shell's pool.
class TestPlugin final : public casement::Plugin {
 public:
  // The part between `plugin:` and `|` in a page's command, as in `plugin:test|later`.
  std::string_view name() const override { return "test"; }
  bool handle(casement::Invocation& call, std::string_view command) override {
    // Taken and let go unanswered: on this thread at once, or on a worker.
    if (command == "drop") return true;
    if (command == "drop_later") {
      // The task has an empty body; what counts is its capture. The invocation lives exactly as
      // long as the task, so it is destroyed without a reply once the task is done.
      casement::spawn([dropped = std::make_shared<casement::Invocation>(std::move(call))] {});
      return true;
    }
    // Decided before the invocation is moved from, so that a false return leaves the caller's
    // `call` intact.
    if (command != "later" && command != "bytes") return false;
    auto shared = std::make_shared<casement::Invocation>(std::move(call));
    const bool bytes = command == "bytes";
    // The reply is sent after `handle` has returned; the shared pointer keeps the call and its
    // responder alive until then.
    casement::spawn([shared, bytes] {
      if (bytes)
        shared->responder.reply(casement::CallReply::ok_bytes({1, 2, 3, 255}));
      else
        shared->responder.resolve(describe(shared->call));
    });
    return true;
  }
};

casement::AppManifest manifest() {
  casement::AppManifest m = generated_manifest(packed_assets());
  // A second window, to which the grants of the window main do not reach.
  casement::WindowEntry other = m.config.windows.front();
  // Everything else is copied from the first window. The label has to differ because `webview`
  // finds windows by it.
  other.label = "other";
  other.title = "bridge other";
  m.config.windows.push_back(other);
  return m;
}

}  // namespace

casement::App& app() { return *g_app; }
std::string http_origin() { return g_http; }
std::string https_origin() { return g_https; }

// Returns a copy, so a test can keep one from before an action and compare it with a later one.
std::vector<int> recorded() {
  std::lock_guard lock(g_record_mutex);
  return g_recorded;
}

// Never call this from the UI thread: it would wait for a task that only the blocked thread could
// run, until the 20 seconds are over.
void on_ui(const std::function<void()>& task) {
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  casement::test_hook::post(*g_app, [task, done] {
    try {
      task();
      done->set_value();
    } catch (...) {
      // An exception must not escape into the loop; it is stored here and thrown again on the
      // waiting thread by `result.get()`.
      done->set_exception(std::current_exception());
    }
  });
  if (result.wait_for(20s) != std::future_status::ready)
    throw std::runtime_error("UI task timed out");
  result.get();
}

// The inner async function lets `body` use `await` and `return`. The result is JSON text, so a
// string comes back with its quotes, and a body that returns nothing gives `undefined`. Running
// out of time returns "TIMED OUT" and does not throw, which the polling in `load` depends on.
std::string run(const std::string& label, const std::string& body,
                std::chrono::milliseconds timeout) {
  auto answer = std::make_shared<std::promise<std::string>>();
  auto result = answer->get_future();
  // Stringified in the page, so members keep the order the page gave them.
  const std::string script =
      "const result = await (async () => {\n" + body + "\n})(); return JSON.stringify(result);";
  // This only starts the script. The answer arrives in a later turn of the loop, so waiting for it
  // inside the task would block the very thread that delivers it.
  on_ui([&] {
    webkit_web_view_call_async_javascript_function(
        webview(label), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          // The callback owns this heap-allocated shared pointer and deletes it. Its share keeps
          // the promise valid even if the answer comes after `run` has given up.
          auto* promise = static_cast<std::shared_ptr<std::promise<std::string>>*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), res, &error);
          if (!value) {
            (*promise)->set_value(std::string("THREW: ") + error->message);
            g_error_free(error);
          } else {
            // JSON.stringify yields undefined, not a string, for a value such as undefined or a
            // function.
            if (jsc_value_is_string(value)) {
              char* text = jsc_value_to_string(value);
              (*promise)->set_value(text);
              g_free(text);
            } else {
              (*promise)->set_value("undefined");
            }
            g_object_unref(value);
          }
          delete promise;
        },
        new std::shared_ptr<std::promise<std::string>>(answer));
  });
  if (result.wait_for(timeout) != std::future_status::ready) return "TIMED OUT";
  return result.get();
}

void load(const std::string& label, const std::string& url) {
  // Marks the page being left, so that the same address loaded again is told apart.
  run(label, "window.leaving = true", 2s);
  on_ui([&] { webkit_web_view_load_uri(webview(label), url.c_str()); });
  // `url` must be spelled as `location.href` reports it: an origin without its final slash would
  // never match. The text is serialized because `run` returns the string in quotes.
  const std::string wanted = json::serialize(json::string(url + " complete"));
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (run(label, "return window.leaving ? 'old' : location.href + ' ' + document.readyState",
             2s) != wanted) {
    // A poll that throws in the page or times out merely differs from `wanted`, so it is tried
    // again until this deadline.
    if (std::chrono::steady_clock::now() > end)
      throw std::runtime_error("page did not load: " + url);
    std::this_thread::sleep_for(20ms);
  }
}

void set_page_scripts(const std::string& label, const std::vector<casement::PageScript>& scripts) {
  on_ui([&] {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview(label));
    webkit_user_content_manager_remove_all_scripts(manager);
    for (const auto& page_script : scripts) {
      // Injected at document start, so a page already loaded is not affected until its next load.
      // Frames inside the page do not get these scripts.
      WebKitUserScript* script =
          webkit_user_script_new(page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(manager, script);
      webkit_user_script_unref(script);
    }
  });
}

}  // namespace bridge_e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Static, so the lambdas below reach it without a capture and it outlives both threads' use of
  // it.
  static std::promise<void> ready;
  casement::Builder builder;
  builder.plugin(std::make_unique<bridge_e2e::TestPlugin>());
  builder.command_handler(bridge_e2e::handle);
  builder.setup([](casement::App& app) {
    auto r = bridge_e2e::set_up(app);
    ready.set_value();
    return r;
  });
  // The loop owns the main thread until the process ends, so the tests run beside it.
  std::thread([] {
    // Bounds the wait, so an application that never gets through its setup ends the run with
    // status 1 and does not hang it.
    if (ready.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      std::fputs("the application did not start\n", stderr);
      std::_Exit(1);
    }
    const int status = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    // Leaves without destructors or exit handlers, because the main thread is still inside the
    // loop and using those objects. That also skips flushing, hence the two calls above.
    std::_Exit(status);
  }).detach();
  std::move(builder).run(bridge_e2e::manifest());
}
