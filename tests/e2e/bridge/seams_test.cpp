#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <casement/command.hpp>

#include "bridge_app.hpp"
#include "core/test_hook.hpp"

// How the bridge holds up at its seams: calls that nobody answers, pages that change under their
// calls, pages that hook what the page scripts use, values at the edges of JSON.
namespace bridge_e2e {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

constexpr const char* internals = "const I = window.__CASEMENT_INTERNALS__;\n";

std::string js_string(std::string_view text) { return json::serialize(json::string(text)); }

// The outcome of invoke(command, args) in the main window: {"ok": value} or {"err": value}.
std::string invoke(const std::string& command, const std::string& args = "undefined") {
  return run("main", std::string(internals) +
                         "console.warn = () => {};"
                         "try { return {ok: await I.invoke(" +
                         js_string(command) + ", " + args + ")}; } catch (e) { return {err: e}; }");
}

TEST(Responders, ACallLeftUnansweredIsAnsweredOverEitherTransportFromEitherThread) {
  const std::string unanswered =
      json::serialize(json::object{{"err", json::string(casement::unanswered_call_text)}});
  for (const std::string& page : {local, local_csp}) {
    load("main", page);
    for (const char* command : {"plugin:test|drop", "plugin:test|drop_later"})
      EXPECT_EQ(invoke(command), unanswered) << page << " " << command;
    // The transport in use is the one the page was meant to use.
    EXPECT_EQ(invoke("describe"),
              page == local ? R"({"ok":{"kind":"json","value":{},"transport":"scheme"}})"
                            : R"({"ok":{"kind":"json","value":{},"transport":"message"}})");
  }
}

// A remote page that sends its calls as script messages navigates the view to the application's
// own origin while it keeps calling. Every call it makes is judged remote, and nothing of its
// answers reaches the local page that replaces it, even one that hooks what answers go through.
TEST(ScriptMessages, AreJudgedByThePageThatPostedThemAndAnsweredOnlyThere) {
  const auto scripts = casement::test_hook::page_scripts(app(), "main");
  auto spied = scripts;
  spied.push_back({"spy", R"(
    window.seen = [];
    const get = Map.prototype.get;
    Map.prototype.get = function (key) {
      const found = get.call(this, key);
      if (found === undefined && typeof key === 'number') {
        return (value) => window.seen.push(['callback', key, value]);
      }
      return found;
    };
    console.warn = (...parts) => window.seen.push(['warning', parts.join(' ')]);
  )"});
  set_page_scripts("main", spied);
  load("main", http_origin() + "/remote.html");
  const auto before = recorded();
  const int loads = e2e::loads_started("main");
  const std::string started = run("main", std::string(internals) + R"(
    // Requests to the bridge's scheme are blocked, so this page falls back to script messages.
    document.head.insertAdjacentHTML('beforeend',
        `<meta http-equiv="Content-Security-Policy" content="connect-src 'none'">`);
    const first = await I.invoke('record', {n: 999}).catch((e) => e);
    let n = 1000;
    const keepCalling = () => {
      for (let i = 0; i < 20; i++) I.invoke('record', {n: n++}).catch(() => {});
      setTimeout(keepCalling, 0);
    };
    keepCalling();
    setTimeout(() => { location.href = )" + js_string(local) +
                                              R"(; }, 30);
    return {first, fellBack: window.seen.some(([kind, text]) => kind === 'warning' &&
                                                      text.includes('script messages'))};)");
  EXPECT_EQ(started, R"({"first":"Command record not allowed by ACL","fellBack":true})");
  ASSERT_EQ(e2e::wait_for_load("main", loads), e2e::LoadEnd::finished);
  EXPECT_EQ(run("main", "return location.href"), js_string(local));
  // Answers still on their way have had time to arrive.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(run("main", "return window.seen"), "[]");
  EXPECT_EQ(recorded(), before);  // no call of the remote page reached the command
  set_page_scripts("main", scripts);
}

// A local page's first call, sent as a script message while the view may still be reading which
// page it shows, is judged by that page: load after load, it is granted.
TEST(ScriptMessages, AreJudgedByTheirPageFromThePagesFirstCall) {
  for (int i = 0; i < 20; ++i) {
    load("main", "casement://localhost/early.html?" + std::to_string(i));
    EXPECT_EQ(run("main", "return await window.early;"),
              R"({"ok":{"kind":"json","value":{"early":true},"transport":"message"}})")
        << "load " << i;
  }
}

// A page that redefines what an encoder would use (Symbol.hasInstance, globals, prototype
// methods, a setter for the key's member) still has its calls encoded right and never sees the
// invoke key.
TEST(ScriptMessages, KeepTheInvokeKeyFromEverythingAPageCanHook) {
  load("main", local_csp);
  const std::string key = js_string(casement::test_hook::invoke_key(app()));
  const std::string result = run("main", std::string(internals) + "const KEY = " + key + ";\n" + R"(
    console.warn = () => {};
    const OriginalMap = Map, OriginalU8 = Uint8Array, text = JSON.stringify;
    const restore = () => {
      JSON.stringify = text;
      delete Object.prototype.__invokeKey;
    };
    const seen = [];
    // Writes down every text it is given and every text one level inside an object.
    const look = (value) => {
      seen.push(String(value));
      if (value !== null && typeof value === 'object') {
        for (const name of Reflect.ownKeys(value)) seen.push(String(value[name]));
      }
    };
    for (const type of [Map, ArrayBuffer, Uint8Array, DataView, Object, Array]) {
      Object.defineProperty(type, Symbol.hasInstance, {value: (value) => { look(value); return false; }});
    }
    Array.isArray = (value) => { look(value); return false; };
    ArrayBuffer.isView = (value) => { look(value); return false; };
    JSON.stringify = (value, ...rest) => { look(value); return text(value, ...rest); };
    Object.defineProperty(Object.prototype, '__invokeKey', {set: look, configurable: true});
    Map.prototype.forEach = function () { look(this); };
    Uint8Array.prototype.toBase64 = function () { look(this); return ''; };
    window.btoa = (value) => { look(value); return ''; };
    for (const name of ['Map', 'Uint8Array']) {
      window[name] = function () {};
      Object.defineProperty(window[name], Symbol.hasInstance, {value: (value) => { look(value); return false; }});
    }
    // The hooks are in place: an instanceof test on the page's own value reaches them.
    const before = seen.length;
    const hooksActive = !({} instanceof Map) && seen.length > before;
    const hooked = await I.invoke('describe', {m: new OriginalMap([['a', 1]]), u: new OriginalU8([7]),
                                              h: {__toIpc: () => 'hooked'}});
    const raw = await I.invoke('describe', new OriginalU8([1, 2, 255]));
    restore();
    return {hooked, raw, hooksActive, leaked: seen.some((t) => t.includes(KEY))};)");
  EXPECT_EQ(
      result,
      R"({"hooked":{"kind":"json","value":{"m":{"a":1},"u":[7],"h":"hooked"},)"
      R"("transport":"message"},"raw":{"kind":"bytes","bytes":[1,2,255],"transport":"message"},)"
      R"("hooksActive":true,"leaked":false})");
}

// Whatever a page's JSON.stringify writes arrives: deep nesting, lone surrogates. Deeper than the
// bridge reads is refused with a clear text over either transport.
TEST(Payloads, DeepValuesAndLoneSurrogatesArriveOverEitherTransport) {
  const std::pair<std::string, std::string> pages[] = {
      {local, "failed to parse JSON body: it nests deeper than 4096 levels"},
      {local_csp,
       "invalid IPC message: the message is not JSON: it nests deeper than 4096 levels"}};
  for (const auto& [page, refusal] : pages) {
    load("main", page);
    EXPECT_EQ(run("main", std::string(internals) + R"(
      console.warn = () => {};
      let deep = 0;
      for (let i = 0; i < 1000; i++) deep = [deep];
      const back = await I.invoke('describe', {deep, lone: 'a\ud800b'});
      let depth = 0;
      for (let v = back.value.deep; Array.isArray(v); v = v[0]) depth++;
      let tooDeep = 0;
      for (let i = 0; i < 5000; i++) tooDeep = [tooDeep];
      const refusal = await I.invoke('describe', {tooDeep}).then(() => 'accepted', (e) => e);
      return {depth, lone: back.value.lone, refusal};)"),
              R"({"depth":1000,"lone":"a)"
              "\xEF\xBF\xBD"
              R"(b","refusal":)" +
                  js_string(refusal) + "}")
        << page;
  }
}

}  // namespace
}  // namespace bridge_e2e
