/*
 * Sends forbidden or malformed calls from pages in window main and compares the JSON text that
 * `run` brings back with the exact refusal expected. Outcomes are checked from two sides: what the
 * page receives, and whether `recorded()` has changed since before the attempt. `every_command`
 * supplies the keys that `call_all` invokes through the page's own interface, while `raw` bypasses
 * that interface with hand-written requests. The tests share one running application, so each
 * loads the page it needs before doing anything else.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <boost/json.hpp>

#include "bridge_app.hpp"
#include "core/test_hook.hpp"
#include "http_server.hpp"

// Pages and requests that try what they must not: every command from a remote page, a foreign
// frame inside a local page, malformed requests, navigations to local files, floods.
namespace bridge_e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

// A JSON string is also a valid JavaScript literal, so this serves both to insert text into a
// script and to build the quoted text that `run` returns for a string.
std::string js_string(std::string_view text) { return json::serialize(json::string(text)); }

// Every command key the permission manifests name, and one that nobody offers.
std::vector<std::string> every_command() {
  // Besides the manifests' commands: one unknown name, one command of the application itself, and
  // one for a plugin that does not exist.
  std::vector<std::string> keys = {"no_such_command", "greet", "plugin:no_such|thing"};
  for (const char* folder : {CASEMENT_PERMISSIONS_DIR, OPENER_PERMISSIONS_DIR}) {
    for (const auto& file : fs::directory_iterator(folder)) {
      if (file.path().extension() != ".json") continue;
      std::ifstream in(file.path());
      // A file that is not JSON, or has no `name`, throws and fails the test, so a broken manifest
      // cannot quietly shorten the list.
      const json::value manifest = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
      std::string name(manifest.at("name").as_string());
      // Pages address core plugins without the prefix: a manifest named `core:window` with a
      // command `close` gives the key `plugin:window|close`.
      if (name.starts_with("core:")) name = name.substr(5);
      if (const auto* commands = manifest.as_object().if_contains("commands"))
        for (const auto& command : commands->as_array())
          keys.push_back("plugin:" + name + "|" + std::string(command.as_string()));
    }
  }
  return keys;
}

// Calls every key from the page in main, all at once; each outcome by key.
json::object call_all(const std::vector<std::string>& keys) {
  json::array list;
  for (const auto& key : keys) list.emplace_back(key);
  // Each invocation handles its own rejection, so Promise.all waits for all of them and does not
  // stop at the first refusal. A success is stored as `{ok: value}` and a refusal as the bare
  // error, so a command that ran can never equal the expected refusal text.
  const std::string text = run("main", R"(
    const I = window.__CASEMENT_INTERNALS__;
    console.warn = () => {};
    const outcomes = {};
    await Promise.all()" + json::serialize(list) +
                                           R"(.map((key) => I.invoke(key, {}).then(
        (value) => { outcomes[key] = {ok: value}; }, (e) => { outcomes[key] = e; })));
    return outcomes;)");
  // "TIMED OUT" and "THREW: ..." are not JSON, so a script that failed as a whole throws here and
  // is not mistaken for an empty set of outcomes.
  return json::parse(text).as_object();
}

TEST(Hostile, ARemotePageIsRefusedEveryCommandOverBothTransports) {
  const auto keys = every_command();
  // Keeps the test from passing on a nearly empty list, for instance when the manifest folders
  // hold few files.
  ASSERT_GT(keys.size(), 150u);
  const auto before = recorded();
  for (const bool messages : {false, true}) {
    // Loaded anew in each pass, so the policy added for script messages applies to that pass
    // alone.
    load("main", http_origin() + "/remote.html");
    // Requests to the bridge's scheme blocked: the page falls back to script messages.
    if (messages)
      run("main",
          R"(document.head.insertAdjacentHTML('beforeend',
               `<meta http-equiv="Content-Security-Policy" content="connect-src 'none'">`);)");
    const json::object outcomes = call_all(keys);
    // The refusal is the same for existing and invented commands, so the answer does not tell the
    // page which ones exist.
    for (const auto& key : keys)
      EXPECT_EQ(outcomes.at(key), json::value("Command " + key + " not allowed by ACL"))
          << key << (messages ? " over script messages" : " over the scheme");
  }
  // Covers effects as well as answers: a `record` that ran but reported a refusal would show here.
  EXPECT_EQ(recorded(), before);
}

// A page of another origin framed by a local page: it has none of the page scripts, and what
// it sends to either transport by hand runs no command and gets no answer.
TEST(Hostile, AForeignFrameInsideALocalPageGetsNothing) {
  // A separate server has its own port and therefore another origin than the local page. The frame
  // sends 4242 by script message and 4243 by fetch, so a number that did get recorded would tell
  // which transport let it through.
  const test_support::HttpServer framed(test_support::serve_pages({{"/frame.html", R"(
<!doctype html><script>
  const seen = {internals: typeof window.__CASEMENT_INTERNALS__, ipc: typeof window.ipc,
                handler: typeof window.webkit?.messageHandlers?.ipc};
  const answers = [];
  const call = {cmd: 'record', callback: 1, error: 2, payload: {n: 4242}, __invokeKey: 'guess'};
  try { window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(call)); } catch (e) {}
  try { window.ipc.postMessage(JSON.stringify(call)); } catch (e) {}
  fetch('ipc://localhost/record', {method: 'POST', body: '{"n": 4243}', headers: {
      'Content-Type': 'application/json', 'Casement-Callback': '1', 'Casement-Error': '2',
      'Casement-Invoke-Key': 'guess'}}).then((r) => answers.push('status ' + r.status),
                                             (e) => answers.push('failed'));
  // A wrong key's request stays pending, or the fetch is refused; it never gets a response.
  setTimeout(() => parent.postMessage({seen, responses: answers.filter((a) => a !== 'failed')},
                                      '*'), 1000);
</script>)"}}));
  load("main", local);
  // Taken after the local page has loaded and before the frame exists, so a difference can only
  // come from what follows.
  const auto before = recorded();
  // The message listener is added before the frame, so the report cannot arrive unheard. The
  // script ends when the frame posts its report, about a second after its requests.
  const std::string report = run("main", R"(
    const got = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data)));
    const frame = document.createElement('iframe');
    frame.src = )" + js_string(framed.url("/frame.html")) +
                                             R"(;
    document.body.append(frame);
    return await got;)");
  // `handler` is an object: WebKit's message handler is visible in the frame, so the test depends
  // on the message being ignored, not on it being impossible to send. A failed fetch is filtered
  // out, and any status would appear in `responses`.
  EXPECT_EQ(report, R"({"seen":{"internals":"undefined","ipc":"undefined","handler":"object"},)"
                    R"("responses":[]})");
  EXPECT_EQ(recorded(), before);
}

// Requests to the scheme as a client other than the page scripts would send them.
std::string raw(const std::string& path, const std::string& init) {
  // `path` lands inside a single-quoted literal and `init` is inserted as JavaScript source, so
  // neither may break the surrounding script. The result is the status, the `Casement-Status`
  // header or null, and at most 300 characters of text; a rejected fetch gives `"failed"`.
  return run("main",
             "try { const r = await fetch('ipc://localhost/" + path + "', " + init +
                 "); return [r.status, r.headers.get('Casement-Status'), "
                 "(await r.text()).slice(0, 300)]; } catch (e) { return 'failed'; }",
             30s);
}

TEST(Hostile, MalformedBridgeRequestsGetTheTransportsAnswersAndNothingBreaks) {
  load("main", local);
  // The running application's real key, so each case is refused for its own defect and not for a
  // wrong key. It is already quoted for JavaScript.
  const std::string key = js_string(casement::test_hook::invoke_key(app()));
  // This and `json_type` end in a comma so that header pieces can be joined; whatever closes the
  // list, here the invoke key, comes last.
  const std::string ids = "'Casement-Callback': '1', 'Casement-Error': '2', ";
  const std::string json_type = "'Content-Type': 'application/json', ";
  const auto post = [&](const std::string& headers, const std::string& body) {
    return "{method: 'POST', headers: {" + headers + "}, body: " + body + "}";
  };
  // A complete set of valid headers, for the cases where only the path, the method or the body is
  // unusual.
  const std::string good = ids + json_type + "'Casement-Invoke-Key': " + key;
  // The expected texts show two levels of refusal. Status 500 with a null `Casement-Status` means
  // the request was rejected before a command was considered; status 200 with "error" means it was
  // well formed and the command itself was refused.
  struct Case {
    std::string name, path, init, expected;
  } cases[] = {
      {"no callback", "describe",
       post("'Casement-Error': '2', " + json_type + "'Casement-Invoke-Key': " + key, "'{}'"),
       R"([500,null,"missing Casement-Callback header"])"},
      {"a callback that is no number", "describe",
       post("'Casement-Callback': 'one', 'Casement-Error': '2', " + json_type +
                "'Casement-Invoke-Key': " + key,
            "'{}'"),
       R"([500,null,"invalid Casement-Callback header value"])"},
      {"no invoke key", "describe", post(ids + json_type, "'{}'"),
       R"([500,null,"missing Casement-Invoke-Key header"])"},
      {"a body that is no JSON", "describe", post(good, "'[1,'"),
       R"([500,null,"failed to parse JSON body: incomplete JSON"])"},
      {"JSON nested 10,000 deep", "describe", post(good, "'['.repeat(10000) + ']'.repeat(10000)"),
       R"([500,null,"failed to parse JSON body: it nests deeper than 4096 levels"])"},
      {"bad percent-encoding in the key", "descr%ZZibe%", post(good, "'{}'"),
       R"([200,"error","\"Command descr%ZZibe% not found\""])"},
      {"invalid UTF-8 in the key", "describe%FF%C3", post(good, "'{}'"),
       "[200,\"error\",\"\\\"Command describe\xEF\xBF\xBD\xEF\xBF\xBD not found\\\"\"]"},
      // A GET carries no body; with the JSON type that is the empty argument object.
      {"a GET", "describe", "{headers: {" + good + "}}",
       R"([200,"ok","{\"kind\":\"json\",\"value\":{},\"transport\":\"scheme\"}"])"},
      {"a body of 64 MiB", "greet",
       post(ids + "'Casement-Invoke-Key': " + key, "new Uint8Array(64 << 20)"),
       R"([200,"error","\"invalid args `name` for command `greet`: command greet expected a )"
       R"(value for key name but the IPC call used a bytes payload\""])"},
  };
  // The cases run in order against the same page, so one that upset the bridge would also make
  // those after it fail.
  for (const auto& c : cases) EXPECT_EQ(raw(c.path, c.init), c.expected) << c.name;
  // The bridge still answers.
  EXPECT_EQ(raw("describe", post(good, "'{\"n\":1}'")),
            R"([200,"ok","{\"kind\":\"json\",\"value\":{\"n\":1},\"transport\":\"scheme\"}"])");
}

TEST(Hostile, ARemotePageCannotNavigateTheWindowToLocalFiles) {
  // A file that really exists, so that staying on the page cannot be explained by a missing
  // target.
  const fs::path secret = fs::temp_directory_path() / "quenmoor-secret.html";
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the page tries to open it.
  std::ofstream(secret) << "<title>secret</title>secret";
  for (const std::string& target :
       {"file://" + secret.string(), std::string("file:///etc/passwd")}) {
    load("main", http_origin() + "/remote.html");
    // Assigning `location.href` only schedules the navigation, so the script can still return its
    // 0.
    run("main", "location.href = " + js_string(target) + "; return 0");
    // A navigation would have started within this time, if at all.
    std::this_thread::sleep_for(500ms);
    // A page loaded from a file has a different origin, so an unchanged one shows that the window
    // stayed where it was.
    EXPECT_EQ(run("main", "return location.origin"), js_string(http_origin())) << target;
  }
}

TEST(Hostile, APageThatFloodsDialogsAndPopupsDoesNotStallTheProgram) {
  load("main", http_origin() + "/remote.html");
  // Each of the 2000 rounds asks for three dialogs and one popup. A dialog that waited for a user
  // would hold the script until `run` returns "TIMED OUT", so getting "0" shows both that no
  // dialog blocked and that each `window.open` returned nothing.
  EXPECT_EQ(run("main",
                "let opened = 0; for (let i = 0; i < 2000; i++) { alert(i); confirm(i); prompt(i);"
                "  if (window.open('/x' + i)) opened++; } return opened;",
                30s),
            "0");
  // The UI thread answers at once.
  EXPECT_EQ(on_ui([] { return e2e::visible_windows().size(); }, 2s),
            on_ui([] { return e2e::visible_windows().size(); }, 2s));
  // The page is still loaded and answers scripts after the flood.
  EXPECT_EQ(run("main", "return location.origin"), js_string(http_origin()));
}

}  // namespace
}  // namespace bridge_e2e
