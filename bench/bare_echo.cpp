// The floor of the bridge figures: plain WebKitGTK echoing over a custom scheme and over a
// script message answered by an evaluated script, with no dispatcher, no access rules and no
// page scripts of the shell; once more with the per-call framing the bridge's contract asks for:
// over a custom scheme, sent by fetch as the bridge sends it and by XMLHttpRequest, and over a
// script message (small calls only); and over a script message answered through WebKit's reply
// to it, as the shell answers. Prints one JSON line with the figures of the six and exits. With
// "--sandbox", its web process runs in WebKit's sandbox, as the shell's does where bubblewrap
// works: that run tells the sandbox's share apart. On WebKitGTK 6.0 it always runs there.
#include <libsoup/soup.h>

#include <cstring>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "core/bridge/names.hpp"
#include "http_server.hpp"
#include "program.hpp"

namespace {

// The work the bridge's contract asks of every call over the custom scheme, with nothing behind
// it: two run-once callbacks under random identifiers, the bridge's request headers, and on the
// way back the status header choosing the callback and the body read by its type. What the
// bridge costs beyond this is its own.
std::string framed_call() {
  const auto quoted = [](std::string_view text) { return "'" + std::string(text) + "'"; };
  return R"(
const random = crypto.getRandomValues.bind(crypto);
const draw = new Uint32Array(1);
const callbacks = new Map();
const freshId = () => { let id; do { random(draw); id = draw[0]; } while (callbacks.has(id)); return id; };
const runCallback = (id, value) => { const callback = callbacks.get(id); if (callback) callback(value); };
// The two run-once callbacks of one call.
const runOnce = (resolve, reject) => {
  const callback = freshId();
  callbacks.set(callback, (v) => { callbacks.delete(callback); callbacks.delete(error); resolve(v); });
  const error = freshId();
  callbacks.set(error, (v) => { callbacks.delete(callback); callbacks.delete(error); reject(v); });
  return {callback, error};
};
// The callbacks of one call, and the request headers that name them.
const framing = (raw, resolve, reject) => {
  const {callback, error} = runOnce(resolve, reject);
  const headers = {'Content-Type': raw ? 'application/octet-stream' : 'application/json'};
  headers[)" +
         quoted(casement::bridge::callback_header) + R"(] = String(callback);
  headers[)" +
         quoted(casement::bridge::error_header) + R"(] = String(error);
  headers[)" +
         quoted(casement::bridge::invoke_key_header) + R"(] = 'AAAAAAAAAAAAAAAAAAAA';
  return {callback, error, headers};
};
const statusHeader = )" +
         quoted(casement::bridge::status_header) + R"(;
const overFramedScheme = (payload) => new Promise((resolve, reject) => {
  const raw = payload instanceof Uint8Array;
  const {callback, error, headers} = framing(raw, resolve, reject);
  fetch('framed://localhost/echo', {method: 'POST', body: raw ? payload : JSON.stringify(payload), headers})
    .then((r) => {
      const id = r.headers.get(statusHeader) === 'ok' ? callback : error;
      const type = r.headers.get('Content-Type') || '';
      return (type.startsWith('application/json') ? r.json() : r.arrayBuffer()).then((v) => runCallback(id, v));
    });
});
// The same framing over a script message: the text goes out behind the page's token, and the
// answer comes back through the page's own channel object, which runs the callback.
const pageToken = '0123456789abcdef0123456789abcdef';
Object.defineProperty(window, '__page_' + pageToken, {value: Object.freeze({runCallback})});
const postFramed = window.webkit.messageHandlers.framedEcho.postMessage.bind(window.webkit.messageHandlers.framedEcho);
const overFramedMessage = (payload) => new Promise((resolve, reject) => {
  const {callback} = runOnce(resolve, reject);
  postFramed(pageToken + callback + ':' + JSON.stringify(payload));
});
// The same call as an XMLHttpRequest, which must choose how to read the body before it knows
// the type: as bytes, decoded when they are JSON.
const decoder = new TextDecoder();
const overFramedXhr = (payload) => new Promise((resolve, reject) => {
  const raw = payload instanceof Uint8Array;
  const {callback, error, headers} = framing(raw, resolve, reject);
  const xhr = new XMLHttpRequest();
  xhr.open('POST', 'framed://localhost/echo');
  xhr.responseType = 'arraybuffer';
  for (const name in headers) xhr.setRequestHeader(name, headers[name]);
  xhr.onload = () => {
    const id = xhr.getResponseHeader(statusHeader) === 'ok' ? callback : error;
    const type = xhr.getResponseHeader('Content-Type') || '';
    runCallback(id, type.startsWith('application/json') ? JSON.parse(decoder.decode(xhr.response)) : xhr.response);
  };
  xhr.send(raw ? payload : JSON.stringify(payload));
});
)";
}

std::string page(bool quick, int counted) {
  const std::string q = quick ? "true" : "false";
  return "<!doctype html><title>bare</title><script>" + bench::measuring_script(BENCH_JS) + R"(
if (!self.crossOriginIsolated) throw new Error('the page is not isolated: its clock is coarse');
const post = window.webkit.messageHandlers.echo.postMessage.bind(window.webkit.messageHandlers.echo);
const pending = new Map();
let nextId = 1;
window.reply = (id, value) => { pending.get(id)(value); pending.delete(id); };
const overScheme = (payload) => payload instanceof Uint8Array
  ? fetch('echo://localhost/', {method: 'POST', body: payload}).then((r) => r.arrayBuffer())
  : fetch('echo://localhost/', {method: 'POST', body: JSON.stringify(payload),
                                headers: {'Content-Type': 'application/json'}}).then((r) => r.json());
// The handler's promise resolves with the echoed text.
const postReply = window.webkit.messageHandlers.replyEcho.postMessage.bind(window.webkit.messageHandlers.replyEcho);
const overReply = (payload) => postReply(JSON.stringify(payload)).then(JSON.parse);
const overMessage = (payload) => new Promise((resolve) => {
  const id = nextId++;
  pending.set(id, resolve);
  post(id + ':' + JSON.stringify(payload));
});
)" + framed_call() +
         "\nconst quick = " + q + ";\nconst counted = " + std::to_string(counted) + ";" + R"(
// Each transport is measured on a page of its own, loaded afresh, as the shell must load a
// new page to move to script messages: no transport finds the page warmed up by the others.
const bytes = (n) => new Uint8Array(n).fill(7);
const byteCount = (b) => b.byteLength;
const text = (n) => ({data: 'x'.repeat(n)});
const textLength = (v) => v.data.length;
const transports = [
  ['scheme', overScheme, bytes, byteCount],
  ['framed', overFramedScheme, bytes, byteCount],
  ['framedXhr', overFramedXhr, bytes, byteCount],
  ['message', overMessage, text, textLength],
  ['framedMessage', overFramedMessage, null, null],
  ['reply', overReply, text, textLength],
];
const done = (report) => window.webkit.messageHandlers.done.postMessage(report);
(async () => {
  // A counting run makes only the counted calls: payloads over the scheme, small calls over the
  // scheme with the bridge's framing, then small calls answered by WebKit's reply and by an
  // evaluated script.
  if (counted) {
    const scheme = await countPayload(overScheme, bytes, byteCount, counted);
    const framed = await countSmall(overFramedScheme, counted);
    const reply = await countSmall(overReply, counted);
    const message = await countSmall(overMessage, counted);
    return done(JSON.stringify({scheme, framed, reply, message}));
  }
  const index = Number(location.search.slice(1));
  const [name, call, big, sizeOf] = transports[index];
  const figures = JSON.parse(sessionStorage.getItem('figures') || '{}');
  figures[name] = await measureTransport(call, big, sizeOf, quick);
  sessionStorage.setItem('figures', JSON.stringify(figures));
  if (index + 1 < transports.length) location.search = '?' + (index + 1);
  else done(JSON.stringify(figures));
})().catch((e) => done('failed: ' + e));
</script>)";
}

// Echoes the request body with its content type; with `framed` set, the answer also carries
// the bridge's status header, readable by the page.
void serve_echo(WebKitURISchemeRequest* request, gpointer framed) {
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  GByteArray* bytes = g_byte_array_new();
  if (body) {
    guint8 chunk[256 * 1024];
    gssize n;
    while ((n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr)) > 0)
      g_byte_array_append(bytes, chunk, static_cast<guint>(n));
    g_object_unref(body);
  }
  const gsize size = bytes->len;
  GBytes* data = g_byte_array_free_to_bytes(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  const char* type = soup_message_headers_get_one(in, "Content-Type");
  const char* content_type = type ? type : "application/octet-stream";
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(out, "Content-Type", content_type);
  if (const char* origin = soup_message_headers_get_one(in, "Origin"))
    soup_message_headers_append(out, "Access-Control-Allow-Origin", origin);
  if (framed) {
    const std::string status(casement::bridge::status_header);
    soup_message_headers_append(out, "Access-Control-Expose-Headers", status.c_str());
    soup_message_headers_append(out, status.c_str(), "ok");
  }
  webkit_uri_scheme_response_set_http_headers(response, out);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The page's token in a framed message, and the channel object it names.
constexpr std::size_t token_length = 32;
constexpr const char* channel_prefix = "window.__page_";

// "<id>:<json>" comes back as window.reply(<id>, <json>); a framed message,
// "<token><id>:<json>", as window.__page_<token>.runCallback(<id>, <json>).
void on_echo(WebKitUserContentManager*, bench::ScriptMessage message, gpointer view, bool framed) {
  char* text = jsc_value_to_string(bench::message_value(message));
  const char* start = text;
  std::string script;
  if (framed) {
    script = channel_prefix;
    script.append(text, token_length);
    script += ".runCallback(";
    start += token_length;
  } else {
    script = "window.reply(";
  }
  const char* colon = std::strchr(start, ':');
  script.append(start, static_cast<std::size_t>(colon - start));
  script += ',';
  script += colon + 1;
  script += ')';
  g_free(text);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// The text of a message comes back as the value its promise resolves with.
gboolean on_reply_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer) {
  char* text = jsc_value_to_string(value);
  JSCValue* echoed = jsc_value_new_string(jsc_value_get_context(value), text);
  g_free(text);
  webkit_script_message_reply_return_value(reply, echoed);
  g_object_unref(echoed);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_toolkit(argc, argv);
  const test_support::HttpServer server(test_support::serve_pages(
      {{"/index.html", page(bench::quick_run(argc, argv), bench::counted_round_trips(argc, argv))}},
      bench::isolation_headers));
  WebKitWebContext* context = webkit_web_context_get_default();
  bench::sandbox_if_asked(argc, argv);
  webkit_web_context_register_uri_scheme(context, "echo", serve_echo, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "framed", serve_echo, GINT_TO_POINTER(1),
                                         nullptr);
  for (const char* scheme : {"echo", "framed"})
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), scheme);

  WebKitWebView* view = bench::bare_window();
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-received::echo",
                   G_CALLBACK(+[](WebKitUserContentManager* m, bench::ScriptMessage r, gpointer v) {
                     on_echo(m, r, v, false);
                   }),
                   view);
  g_signal_connect(manager, "script-message-received::framedEcho",
                   G_CALLBACK(+[](WebKitUserContentManager* m, bench::ScriptMessage r, gpointer v) {
                     on_echo(m, r, v, true);
                   }),
                   view);
  g_signal_connect(manager, "script-message-with-reply-received::replyEcho",
                   G_CALLBACK(on_reply_echo), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "replyEcho",
                                                                         nullptr);
  for (const char* name : {"echo", "framedEcho"}) bench::register_message(manager, name);
  bench::answer_cpu_time(view);
  bench::answer_instruction_marks(view);
  bench::on_page_done(view, [](boost::json::value figures) { return figures; });
  webkit_web_view_load_uri(view, server.url("/index.html?0").c_str());
  bench::exit_after(600);
  bench::run_main_loop();
}
