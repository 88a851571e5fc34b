/*
 * Loads pages in the application's windows, runs JavaScript in them and checks the JSON that comes
 * back from the bridge between page and C++. `invoke` goes through the page's own call function,
 * while `raw_fetch` and direct `window.ipc.postMessage` calls go around it to reach one transport
 * by hand. The page at `local` calls over the custom scheme and the one at `local_csp` over script
 * messages; the `describe` command reports which was used. The tests share one running
 * application, so each loads its own page first, counts `record` calls from where the list stood,
 * and puts back what it changed on a window.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "bridge_app.hpp"
#include "core/test_hook.hpp"

namespace bridge_e2e {
namespace {

namespace json = boost::json;

constexpr const char* internals = "const I = window.__CASEMENT_INTERNALS__;\n";

// The outcome of invoke(command, args) in the page of `label`: {"ok": value} or {"err": value}.
std::string invoke(const std::string& label, const std::string& command,
                   const std::string& args = "undefined",
                   const std::string& options = "undefined") {
  // The command is spliced in as a JSON string, so its quotes are escaped, but `args` and
  // `options` go in as JavaScript source. That lets a caller pass expressions JSON has no form
  // for, such as `new Uint8Array([65])`. A rejected promise is caught in the page and becomes the
  // `err` member, so a refusal is an ordinary result here.
  return run(label, std::string(internals) + "try { return {ok: await I.invoke(" +
                        json::serialize(json::string(command)) + ", " + args + ", " + options +
                        ")}; } catch (e) { return {err: e}; }");
}

// Serialised rather than pasted together, so that quotes and backslashes in the text come out
// escaped. The result is compared as text with what the page returned, so spacing and member order
// count.
std::string refused(const std::string& text) {
  return json::serialize(json::object{{"err", json::string(text)}});
}

// Taken from the application, not from the page, whose scripts are meant to keep it hidden.
// Requests built by hand need it because they do not pass through the page's `invoke`.
std::string invoke_key() { return casement::test_hook::invoke_key(app()); }

// One call made without arguments and its outcome.
struct Row {
  std::string command;
  std::string expected;  // the page's outcome as JSON
};

// A local page is told that the plug-in `tray` does not exist, but every refused `plugin:opener`
// call gets the same ACL wording, even for the command `no_such`. The application's own unknown
// command `greet2` is reported as not found.
TEST(LocalPage, GetsTheBridgeAnswersOfItsWindow) {
  load("main", local);
  const Row rows[] = {
      {"plugin:window|inner_size", R"({"ok":{"width":1100,"height":800}})"},
      {"plugin:tray|new", refused("plugin tray not found")},
      {"plugin:opener", refused("Command plugin:opener not allowed by ACL")},
      {"plugin:opener|open_path", refused("Command plugin:opener|open_path not allowed by ACL")},
      {"plugin:opener|no_such", refused("Command plugin:opener|no_such not allowed by ACL")},
      {"greet2", refused("Command greet2 not found")},
      {"greet",
       refused("invalid args `name` for command `greet`: command greet missing required key "
               "name")},
  };
  for (const Row& row : rows) EXPECT_EQ(invoke("main", row.command), row.expected) << row.command;
  EXPECT_EQ(invoke("main", "greet", "{name: 'Ada'}"),
            R"({"ok":"Hello, Ada! You've been greeted from C++!"})");
}

std::string greeted(const std::string& name) {
  return json::serialize(
      json::object{{"ok", json::string("Hello, " + name + "! You've been greeted from C++!")}});
}

std::string invalid_name(const std::string& inner) {
  return refused("invalid args `name` for command `greet`: " + inner);
}

// The arguments are JavaScript source and the outcome is the whole JSON reply, so the wording of
// each error is fixed here too. The rows show that extra members are ignored, that `Name` does not
// stand in for `name`, and that a bytes payload fails before any member is looked up.
TEST(Greet, AnswersALocalPageWithTheGreetingOrTheTextOfWhatIsWrong) {
  load("main", local);
  const std::pair<std::string, std::string> rows[] = {
      // arguments, the page's outcome
      {"{name: ''}", greeted("")},
      {"{name: 'Zo\u00eb \u65e5\u672c'}", greeted("Zo\u00eb \u65e5\u672c")},
      {R"({name: 'say "hi" \\ back'})", greeted(R"(say "hi" \ back)")},
      {"{name: 'Ada', extra: 1, other: [1]}", greeted("Ada")},
      {"{}", invalid_name("command greet missing required key name")},
      {"{Name: 'Ada'}", invalid_name("command greet missing required key name")},
      {"new Uint8Array([65])",
       invalid_name("command greet expected a value for key name but the IPC call used a bytes "
                    "payload")},
      {"{name: null}", invalid_name("invalid type: null, expected a string")},
      {"{name: true}", invalid_name("invalid type: boolean `true`, expected a string")},
      {"{name: 42}", invalid_name("invalid type: integer `42`, expected a string")},
      {"{name: -3}", invalid_name("invalid type: integer `-3`, expected a string")},
      {"{name: 1.5}", invalid_name("invalid type: floating point `1.5`, expected a string")},
      {"{name: ['Ada']}", invalid_name("invalid type: sequence, expected a string")},
      {"{name: {first: 'Ada'}}", invalid_name("invalid type: map, expected a string")},
  };
  for (const auto& [args, expected] : rows)
    EXPECT_EQ(invoke("main", "greet", args), expected) << args;
  // Command names match exactly: another case, a longer name or a trailing space each give an
  // unknown command, and the name is repeated unchanged in the answer.
  for (const char* other : {"Greet", "greet2", "greet "})
    EXPECT_EQ(invoke("main", other, "{name: 'Ada'}"),
              refused(std::string("Command ") + other + " not found"));
}

// The plug-in command depends on a grant that names the window, so the same local page loses it in
// "other". The application's own `greet` still answers there.
TEST(LocalPage, InAnotherWindowIsRefusedWhatOnlyMainIsGranted) {
  load("other", local);
  EXPECT_EQ(invoke("other", "plugin:window|inner_size"),
            refused("Command plugin:window|inner_size not allowed by ACL"));
  EXPECT_EQ(invoke("other", "greet", "{name: 'B'}"),
            R"({"ok":"Hello, B! You've been greeted from C++!"})");
}

// Origin decides before the command is looked up: `plugin:tray|new`, which a local page is told is
// not found, gets the same ACL text here as commands that exist. The refusal comes back as a
// readable answer, so the page has no cause to change transport.
TEST(RemotePage, IsRefusedEveryCommandOverTheCustomScheme) {
  for (const std::string& origin : {http_origin(), https_origin()}) {
    load("main", origin + "/remote.html");
    // Set after each load, because a new page starts with a new `window`, and before the first
    // call, because a change of transport is announced through `console.warn`. Keeping the list on
    // `window` lets a later `run` read it.
    run("main",
        "window.warnings = []; console.warn = (...a) => window.warnings.push(a.join(' '));"
        "return true");
    for (const char* command : {"greet", "plugin:window|inner_size", "plugin:tray|new",
                                "plugin:opener|open_url", "describe"})
      EXPECT_EQ(invoke("main", command),
                refused(std::string("Command ") + command + " not allowed by ACL"))
          << origin << " " << command;
    // No fallback happened: the scheme's answers were readable, https page included.
    EXPECT_EQ(run("main", "return window.warnings"), "[]") << origin;
  }
}

TEST(Payloads, ArriveAsJsonOrRawBytesAndRawBytesComeBack) {
  load("main", local);
  EXPECT_EQ(invoke("main", "describe"),
            R"({"ok":{"kind":"json","value":{},"transport":"scheme"}})");
  // What a value turns into depends on where it sits. Inside an object, a Map becomes an object, a
  // Uint8Array a list of numbers, and an object with `__toIpc` whatever that function returns.
  EXPECT_EQ(
      invoke("main", "describe",
             "{m: new Map([['a', 1]]), u: new Uint8Array([7]), h: {__toIpc: () => 'hooked'}}"),
      R"({"ok":{"kind":"json","value":{"m":{"a":1},"u":[7],"h":"hooked"},"transport":"scheme"}})");
  // As the whole payload, the same numbers travel as raw bytes, even from a plain array. The
  // DataView starts at offset 1 of 0, 1, 2, 255, so the leading 0 must not be sent: a view sends
  // its own range, not its whole buffer.
  for (const char* raw : {"new Uint8Array([1, 2, 255])", "new Uint8Array([1, 2, 255]).buffer",
                          "new DataView(new Uint8Array([0, 1, 2, 255]).buffer, 1)", "[1, 2, 255]"})
    EXPECT_EQ(invoke("main", "describe", raw),
              R"({"ok":{"kind":"bytes","bytes":[1,2,255],"transport":"scheme"}})")
        << raw;
  EXPECT_EQ(invoke("main", "describe", "{}", "{headers: {'X-Test': 'yes'}}"),
            R"({"ok":{"kind":"json","value":{},"transport":"scheme","x-test":"yes"}})");
  // Answered from a worker thread of the pool.
  EXPECT_EQ(invoke("main", "plugin:test|later", "{n: 1}"),
            R"({"ok":{"kind":"json","value":{"n":1},"transport":"scheme"}})");
  // The buffer is unpacked into a plain array because an ArrayBuffer has no contents in JSON. The
  // byte 255 can't occur in UTF-8, so it would not survive if the reply were decoded as text on
  // the way.
  EXPECT_EQ(run("main", std::string(internals) +
                            "const b = await I.invoke('plugin:test|bytes');"
                            "return [b instanceof ArrayBuffer, Array.from(new Uint8Array(b))]"),
            "[true,[1,2,3,255]]");
  // A body of many reads of WebKit's stream, its last one short, arrives whole and in order.
  EXPECT_EQ(run("main", std::string(internals) +
                            "const sent = new Uint8Array(200003).map((_, i) => (i * 7 + 3) & 255);"
                            "const r = await I.invoke('describe', sent);"
                            "return [r.kind, r.transport, r.bytes.length,"
                            "        r.bytes.every((b, i) => b === sent[i])]"),
            R"(["bytes","scheme",200003,true])");
}

// Raw requests to the scheme, as a client other than the page scripts would send them.
std::string raw_fetch(const std::string& path, const std::string& headers,
                      const std::string& body) {
  // `headers` and `body` are JavaScript source, so a text body needs its own quotes, as in
  // `'{oops'`, and `undefined` sends no body. The result lists status, Casement-Status,
  // Content-Type and body text; a header that is absent shows as null.
  return run("main", "const r = await fetch('ipc://localhost/" + path +
                         "', {method: 'POST', headers: " + headers + ", body: " + body +
                         "}); return [r.status, r.headers.get('Casement-Status'), "
                         "r.headers.get('Content-Type'), await r.text()]");
}

TEST(SchemeRequests, FromOtherClientsAreReadAndCheckedByTheTransport) {
  load("main", local);
  const std::string key = json::serialize(json::string(invoke_key()));
  const std::string ids = "'Casement-Callback': '1', 'Casement-Error': '2', ";
  // With the JSON content type, a request without a body reads as an empty object, the same as a
  // call made without arguments.
  EXPECT_EQ(
      raw_fetch(
          "describe",
          "{" + ids + "'Content-Type': 'application/json', 'Casement-Invoke-Key': " + key + "}",
          "undefined"),
      R"([200,"ok","application/json","{\"kind\":\"json\",\"value\":{},\"transport\":\"scheme\"}"])");
  // `fetch` adds no Content-Type of its own to a Uint8Array body, so this request has none and its
  // body is taken as raw bytes.
  EXPECT_EQ(
      raw_fetch("describe", "{" + ids + "'Casement-Invoke-Key': " + key + "}",
                "new Uint8Array([104, 105])"),
      R"([200,"ok","application/json","{\"kind\":\"bytes\",\"bytes\":[104,105],\"transport\":\"scheme\"}"])");
  // The key is right here, so only the body can be at fault; the next request has a good body and
  // no key. Both get status 500 in plain text without Casement-Status, which marks them as
  // failures of the request and not answers of a command.
  EXPECT_EQ(raw_fetch("describe",
                      "{" + ids +
                          "'Content-Type': 'application/json', 'Casement-Invoke-Key': " + key + "}",
                      "'{oops'"),
            R"([500,null,"text/plain","failed to parse JSON body: syntax error"])");
  EXPECT_EQ(raw_fetch("describe", "{" + ids + "'Content-Type': 'application/json'}", "'{}'"),
            R"([500,null,"text/plain","missing Casement-Invoke-Key header"])");
}

// A missing key is answered with an error, but a wrong one gets no answer at all. Silence can't be
// waited for, so a good call is sent after the wrong one on each transport, and once both good
// calls are answered the flags are read.
TEST(WrongInvokeKey, LeavesThePromisePendingOnBothTransports) {
  load("main", local);
  const std::string key = json::serialize(json::string(invoke_key()));
  // Either outcome of the fetch sets the flag, so a rejection would count as an answer too. The
  // messages are posted directly because this page's `invoke` uses the scheme and would not
  // exercise the other transport.
  const std::string result = run("main", std::string(internals) + R"(
    const state = {schemeSettled: false, messageRan: false};
    fetch('ipc://localhost/describe', {method: 'POST', body: '{}', headers: {
        'Content-Type': 'application/json', 'Casement-Callback': '1', 'Casement-Error': '2',
        'Casement-Invoke-Key': 'wrong-key-0123456789'}})
      .then(() => { state.schemeSettled = true; }, () => { state.schemeSettled = true; });
    const ran = () => { state.messageRan = true; };
    window.ipc.postMessage(JSON.stringify({cmd: 'describe', callback: I.transformCallback(ran, true),
        error: I.transformCallback(ran, true), payload: {}, __invokeKey: 'wrong-key-0123456789'}));
    // Calls behind them on each transport are answered: the wrong ones were seen and dropped.
    await I.invoke('describe');
    await new Promise((resolve) => window.ipc.postMessage(JSON.stringify({cmd: 'describe',
        callback: I.transformCallback(resolve, true), error: I.transformCallback(resolve, true),
        payload: {}, __invokeKey: )" + key + R"(})));
    return state;)");
  EXPECT_EQ(result, R"({"schemeSettled":false,"messageRan":false})");
}

// The policy blocks the first request to the scheme, and that same call is then delivered as a
// message. Four calls cause one violation and one warning, so the page does not try the scheme
// again after it has failed once.
TEST(ScriptMessages, TakeOverWithOneWarningWhenTheSchemeFails) {
  load("main", local_csp);
  const std::string result = run("main", std::string(internals) + R"(
    const warnings = [], violations = [];
    console.warn = (...a) => warnings.push(a.join(' '));
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.blockedURI));
    const first = await I.invoke('describe', {n: 1});
    const second = await I.invoke('plugin:test|later', new Uint8Array([9]));
    const bytes = await I.invoke('plugin:test|bytes');
    let refusal;
    try { await I.invoke('plugin:opener'); } catch (e) { refusal = e; }
    return {first, second, bytes: Array.from(new Uint8Array(bytes)), refusal,
            warnings: warnings.length, violations: violations.length};)");
  EXPECT_EQ(result,
            R"({"first":{"kind":"json","value":{"n":1},"transport":"message"},)"
            R"("second":{"kind":"bytes","bytes":[9],"transport":"message"},"bytes":[1,2,3,255],)"
            R"("refusal":"Command plugin:opener not allowed by ACL","warnings":1,"violations":1})");
}

// A reply holding a member named "__proto__" keeps it as a member on either transport.
TEST(ScriptMessages, DeliverAProtoMemberAsAMember) {
  load("main", local_csp);
  // The computed key makes `__proto__` an ordinary member; written plainly in the literal it would
  // set the prototype instead. If the reply were built by assignment, `polluted` would be
  // reachable through the prototype and the member itself would be missing.
  EXPECT_EQ(run("main", std::string(internals) + R"(
    console.warn = () => {};
    const reply = await I.invoke('describe', {['__proto__']: {polluted: true}});
    return [Object.hasOwn(reply.value, '__proto__'), reply.value.polluted === undefined,
            reply.transport];)"),
            R"([true,true,"message"])");
}

// Large texts, of characters one to four bytes long in UTF-8, arrive whole and come back whole,
// on the page's first message and on later ones.
TEST(ScriptMessages, CarryLargeTextsWholeBothWays) {
  load("main", local_csp);
  // The repeated piece is 8 UTF-16 units long, the emoji taking two, so 1 << 18 means 32768
  // repeats and a length of 262144. Its NUL, quote and backslash need escaping in JSON. Both sizes
  // go through one page load, so the smaller text is the page's first message.
  EXPECT_EQ(run("main", std::string(internals) + R"(
    console.warn = () => {};
    const sizes = [];
    for (const count of [1 << 18, 1 << 20]) {
      const text = 'a\u00e9\u20ac\ud83d\ude00\u0000"\\'.repeat(count / 8);
      const back = await I.invoke('describe', {text});
      sizes.push([back.value.text.length, back.value.text === text, back.transport]);
    }
    return sizes;)"),
            R"([[262144,true,"message"],[1048576,true,"message"]])");
}

// The page's channel reads answers with what it took before the page ran, so a page that
// replaces the readers later still gets every value right.
TEST(ScriptMessages, AreReadWithWhatThePageCannotReplace) {
  load("main", local_csp);
  // The first call moves the page to script messages while the readers are still genuine. Awaiting
  // a native promise does not look up `then`, so the counter rises only if script code calls the
  // replaced one. All are put back before the script returns, so nothing after it meets the hooks.
  EXPECT_EQ(run("main", std::string(internals) + R"(
    console.warn = () => {};
    await I.invoke('describe');  // the page now sends its calls as script messages
    const saved = [JSON.parse, window.atob, Uint8Array.fromBase64];
    JSON.parse = () => 'hooked';
    window.atob = () => '';
    Uint8Array.fromBase64 = () => new Uint8Array([0]);
    const then = Promise.prototype.then;
    let thenCalls = 0;
    Promise.prototype.then = function (...a) { ++thenCalls; return then.apply(this, a); };
    const json = await I.invoke('describe', {n: 2});
    const bytes = Array.from(new Uint8Array(await I.invoke('plugin:test|bytes')));
    Promise.prototype.then = then;
    [JSON.parse, window.atob, Uint8Array.fromBase64] = saved;
    return {json, bytes, seenByThen: thenCalls};)"),
            R"({"json":{"kind":"json","value":{"n":2},"transport":"message"},)"
            R"("bytes":[1,2,3,255],"seenByThen":0})");
}

TEST(ScriptMessages, ThatDoNotParseAreReportedOnTheConsoleOnly) {
  load("main", local);
  // The broken message carries no callback identifiers, so there is no promise to await. The
  // script checks every 5 ms until the report has reached the console.
  const std::string result = run("main", R"(
    const errors = [];
    console.error = (...a) => errors.push(a.join(' '));
    window.ipc.postMessage('not json');
    await new Promise((resolve) => {
      const wait = () => errors.length ? resolve() : setTimeout(wait, 5);
      wait();
    });
    return errors;)");
  EXPECT_NE(result.find("invalid IPC message: the message is not JSON"), std::string::npos)
      << result;
}

TEST(Internals, AreReadOnlyAndKeepTheInvokeKeyOutOfSight) {
  load("main", local);
  // In sloppy mode, assigning to or deleting a read-only member fails silently, while
  // `Object.defineProperty` throws, hence the `try` around that one alone. `before` is kept to
  // prove that `invoke` is still the same function. The sources of all function members are joined
  // so that they can be searched for the key.
  const std::string result = run("main", std::string(internals) + R"(
    const before = I.invoke;
    I.invoke = () => 'replaced';
    delete I.invoke;
    let redefined = true;
    try { Object.defineProperty(I, 'invoke', {value: () => 'replaced'}); } catch (e) { redefined = false; }
    window.__CASEMENT_INTERNALS__ = {};
    const members = Object.getOwnPropertyNames(I).sort();
    const readOnly = members.every((name) => {
      const d = Object.getOwnPropertyDescriptor(I, name);
      return !d.writable && !d.configurable;
    });
    const texts = members.map((name) => I[name]).filter((v) => typeof v === 'function')
        .map(String).join('\n') + String(window.ipc.postMessage);
    return {same: window.__CASEMENT_INTERNALS__ === I && I.invoke === before, redefined, readOnly,
            members, texts, flag: window.__CASEMENT__, metadata: I.metadata,
            pattern: I.__CASEMENT_PATTERN__, frozen: Object.isFrozen(I.__CASEMENT_PATTERN__),
            path: I.plugins.path, dirsFrozen: Object.isFrozen(I.plugins.path.BaseDirectory),
            src: I.convertFileSrc('a b/c'),
            ipcFrozen: Object.isFrozen(window.ipc)};)");
  // Parsed instead of compared as one text, because `texts` holds whole function sources.
  const json::value v = json::parse(result);
  EXPECT_TRUE(v.at("same").as_bool()) << result;
  EXPECT_FALSE(v.at("redefined").as_bool());
  EXPECT_TRUE(v.at("readOnly").as_bool());
  EXPECT_EQ(
      json::serialize(v.at("members")),
      R"(["__CASEMENT_PATTERN__","callbacks","convertFileSrc","invoke","ipc","metadata","plugins","postMessage","runCallback","transformCallback","unregisterCallback"])");
  // Finding the constant's name shows that the sources were really read. Without it, the search
  // for the key's value would also pass on an empty text.
  const std::string texts(v.at("texts").as_string());
  EXPECT_NE(texts.find("KEY"), std::string::npos);         // the constant's name is there...
  EXPECT_EQ(texts.find(invoke_key()), std::string::npos);  // ...its value is not
  EXPECT_TRUE(v.at("flag").as_bool());
  EXPECT_EQ(json::serialize(v.at("metadata")),
            R"({"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}})");
  EXPECT_EQ(json::serialize(v.at("pattern")), R"({"pattern":"brownfield"})");
  EXPECT_TRUE(v.at("frozen").as_bool());
  const json::object& path = v.at("path").as_object();
  EXPECT_EQ(path.at("sep"), "/");
  EXPECT_EQ(path.at("delimiter"), ":");
  EXPECT_EQ(path.at("BaseDirectory").at("Home"), 1);
  EXPECT_EQ(path.at("BaseDirectory").at("AppLog"), 23);
  EXPECT_TRUE(v.at("dirsFrozen").as_bool());
  // The path is encoded as a single component: the space becomes %20 and the slash %2F, so it does
  // not split the URL's path.
  EXPECT_EQ(v.at("src").as_string(), "asset://localhost/a%20b%2Fc");
  EXPECT_TRUE(v.at("ipcFrozen").as_bool());
}

// An unknown identifier must warn and not throw, or the script would stop before it reached
// `print`. The refusal shows that `window.print` is itself a bridge command, bound by the same
// grants.
TEST(Internals, RunCallbackWarnsForAnUnknownIdentifierAndPrintIsRefused) {
  load("main", local);
  const std::string result = run("main", std::string(internals) + R"(
    const warnings = [];
    console.warn = (...a) => warnings.push(a.join(' '));
    I.runCallback(12345, 'late');
    let print;
    try { await window.print(); } catch (e) { print = e; }
    return {warnings, print};)");
  EXPECT_EQ(result, R"({"warnings":["Callback 12345 not found: the page was probably reloaded )"
                    R"(while a native call was still running"],)"
                    R"("print":"Command plugin:webview|print not allowed by ACL"})");
}

// A region marked "deep" covers its descendants, except controls such as buttons, elements with
// `tabindex="0"` and editable ones; the value "false" shuts off a part of it. An empty value
// covers the element alone, so `plain` drags and `plain-child` does not.
TEST(DragRegions, StartADragOrToggleMaximisationByTheWalkUpThePath) {
  load("main", local);
  // A prevented default is the sign that the script took the press. Seven elements do so, and each
  // asks for a drag that the ACL refuses, so the script waits for seven rejections before it
  // reports. Of the extra clicks, only the double click with the main button is taken; a triple
  // click and the middle button are not.
  const std::string result = run("main", R"(
    document.body.innerHTML = `
      <div id="deep" data-casement-drag-region="deep"><span id="deep-child">x</span>
        <button id="button">b</button><div id="tab" tabindex="0">t</div>
        <div id="untabbable" tabindex="-1">u</div><div id="role" role="button">r</div>
        <div id="editable" contenteditable>e</div><div id="not-editable" contenteditable="false">n</div>
        <div id="other-value" data-casement-drag-region="maybe">o</div>
        <div id="off-inside" data-casement-drag-region="false"><i id="off-child">f</i></div></div>
      <div id="plain" data-casement-drag-region><span id="plain-child">p</span></div>
      <div id="true" data-casement-drag-region="true">t</div>`;
    const reasons = [];
    window.addEventListener('unhandledrejection', (e) => reasons.push(e.reason));
    const drags = {};
    for (const element of document.querySelectorAll('[id]')) {
      const event = new MouseEvent('mousedown', {button: 0, detail: 1, bubbles: true, composed: true, cancelable: true});
      element.dispatchEvent(event);
      drags[element.id] = event.defaultPrevented;
    }
    const clicks = [[0, 2], [0, 3], [1, 1]].map(([button, detail]) => {
      const event = new MouseEvent('mousedown', {button, detail, bubbles: true, cancelable: true});
      document.getElementById('deep').dispatchEvent(event);
      return event.defaultPrevented;
    });
    const expected = Object.values(drags).filter((d) => d).length;
    await new Promise((resolve) => {
      const wait = () => (reasons.length >= expected ? resolve() : setTimeout(wait, 5));
      wait();
    });
    return {drags, clicks, reasons: [...new Set(reasons)].sort()};)");
  EXPECT_EQ(result, R"({"drags":{"deep":true,"deep-child":true,"button":false,"tab":false,)"
                    R"("untabbable":true,"role":false,"editable":false,"not-editable":true,)"
                    R"("other-value":true,"off-inside":false,"off-child":false,"plain":true,)"
                    R"("plain-child":false,"true":true},"clicks":[true,false,false],)"
                    R"("reasons":["Command plugin:window|start_dragging not allowed by ACL"]})");
  // The one double click maximised the window; the tests after this one want it as it was.
  GtkWindow* window = on_ui([] { return e2e::window("main"); });
  // The maximised state changes some time after the request, so it is awaited first. Undoing it
  // earlier could be overtaken by the change still on its way.
  EXPECT_TRUE(e2e::wait_on_signal(window, maximized_notify,
                                  [window] { return gtk_window_is_maximized(window) != FALSE; }));
  // Also only a request, so the test waits for the state to clear before the next one uses the
  // window.
  on_ui([window] { gtk_window_unmaximize(window); });
  EXPECT_TRUE(e2e::wait_on_signal(window, maximized_notify,
                                  [window] { return gtk_window_is_maximized(window) == FALSE; }));
}

// Loads the local page without the transport selector, so that calls queue until `selector`
// (returned) is run in the page; the window gets its full scripts back when this goes.
struct WithoutTransport {
  // The full set is read before the constructor changes anything, and the destructor restores from
  // it.
  std::vector<casement::PageScript> scripts = casement::test_hook::page_scripts(app(), "main");
  std::string selector;

  // Sorts out the selector by its script name; if no script has that name, `selector` stays empty,
  // which the tests check first. The reduced set is installed before the load, so that the new
  // page starts without a transport.
  WithoutTransport() {
    std::vector<casement::PageScript> without_selector;
    for (auto& script : scripts) {
      if (script.name == "ipc_selector")
        selector = script.source;
      else
        without_selector.push_back(script);
    }
    set_page_scripts("main", without_selector);
    load("main", local);
  }
  // Runs even when an assertion ends the test early. The page already open is not reloaded; the
  // full scripts serve the next load.
  ~WithoutTransport() { set_page_scripts("main", scripts); }
};

TEST(Queue, CallsMadeBeforeTheTransportExistsGoOutInOrder) {
  WithoutTransport page;
  ASSERT_FALSE(page.selector.empty());
  // The list keeps the calls of earlier tests, so only what is added after this point is compared.
  const auto before = recorded().size();
  // The promises are parked on `window` and not returned, since they can't settle until the
  // selector runs in a second script.
  EXPECT_EQ(run("main", std::string(internals) +
                            "window.calls = [1, 2, 3].map((n) => I.invoke('record', {n}));"
                            "return typeof I.ipc"),
            R"("undefined")");
  EXPECT_EQ(recorded().size(), before);  // nothing left while the transport was missing
  // `Promise.all` lists results in the order of the calls, whatever order they were answered in.
  // The order of sending is therefore checked on the recorded numbers below.
  EXPECT_EQ(run("main", page.selector + "; return Promise.all(window.calls)"), "[1,2,3]");
  const auto all = recorded();
  EXPECT_EQ(std::vector<int>(all.begin() + static_cast<long>(before), all.end()),
            (std::vector<int>{1, 2, 3}));
}

TEST(Queue, ACallThatCannotBeSentFailsAloneAndTheCallsBehindItGoOut) {
  WithoutTransport page;
  ASSERT_FALSE(page.selector.empty());
  // JSON can't express the cycle, so sending the middle call throws a TypeError. Each promise gets
  // its handlers at once, which turns that failure into a plain value: `Promise.all` then does not
  // reject, and the error is returned as a name, since an Error object loses its message in JSON.
  run("main", std::string(internals) + R"(
    const cyclic = {};
    cyclic.self = cyclic;
    window.calls = [{n: 11}, cyclic, {n: 13}].map((args) =>
        I.invoke('record', args).then((v) => v, (e) => e instanceof TypeError ? 'TypeError' : e));
    return 0;)");
  EXPECT_EQ(run("main", page.selector + "; return Promise.all(window.calls)"),
            R"([11,"TypeError",13])");
}

}  // namespace
}  // namespace bridge_e2e
