/*
 * Serves command calls that pages make as requests to a custom URI scheme. on_request() copies the
 * path, headers and body out of WebKit's request, parses them into a call and hands it to the
 * backend's events; a request that cannot become a call is answered at once with a failure.
 * Otherwise the request is kept alive in a PendingRequest until the responder is used or dropped,
 * and finish() turns the reply into a WebKit response on the UI thread.
 */
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "core/bridge/names.hpp"
#include "core/bridge/transport.hpp"
#include "core/thread.hpp"
#include "gtk/backend.hpp"
#include "gtk/bridge.hpp"

namespace casement::gtk {
namespace {

using RequestPtr = GObjectPtr<WebKitURISchemeRequest>;

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  // The getter returns a reference the caller owns, or null for a request without a body, which
  // yields an empty vector.
  auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  // Most calls are small: a stack buffer spares each of them a large allocation.
  std::uint8_t chunk[64 * 1024];
  gssize n;
  // A read may return fewer bytes than the chunk holds, so only `n` of them are appended: a body
  // of 70000 bytes takes at least two reads, as one holds at most 65536.
  while ((n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr)) > 0)
    body.insert(body.end(), chunk, chunk + n);
  return body;
}

void finish(WebKitURISchemeRequest* request, ipc::SchemeResponse response) {
  using Body = decltype(response.body);
  // The body moves to the heap before its address is taken: moving a container afterwards could
  // leave `data` pointing at the wrong place. The GBytes then owns it and deletes it when its last
  // reference goes.
  auto* owned = new Body(std::move(response.body));
  const void* data = nullptr;
  std::size_t size = 0;
  std::visit(
      [&](const auto& b) {
        data = b.data();
        size = b.size();
      },
      *owned);
  // The stream borrows the reply's buffer; WebKit may read it after this returns.
  auto bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<Body*>(p); }, owned);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes, so dropping this one does not free the body.
  g_bytes_unref(bytes);

  auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(
      reply.get(), static_cast<guint>(response.status),
      soup_status_get_phrase(static_cast<guint>(response.status)));
  webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The response takes ownership of `headers`, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// A request waiting for its reply. WebKit's request object belongs to the UI thread: it is
// finished and released there, whichever thread answers or drops the responder.
struct PendingRequest {
  GtkBackend* backend;
  RequestPtr request;
  std::string origin;

  PendingRequest(GtkBackend* b, RequestPtr r, std::string o)
      : backend(b), request(std::move(r)), origin(std::move(o)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    // On the UI thread the member's own destructor releases the request. Elsewhere the reference
    // is moved into a posted task, leaving `request` null, so nothing is released on this thread.
    if (!request || is_main_thread()) return;
    auto last = std::make_shared<RequestPtr>(std::move(request));
    backend->post([last] { last->reset(); });
  }
};

void on_request(WebKitURISchemeRequest* raw, gpointer data) {
  auto& backend = *static_cast<GtkBackend*>(data);
  backend.guarded([&] {
    ipc::SchemeRequest request;
    request.path = webkit_uri_scheme_request_get_path(raw);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(raw);
    SoupMessageHeadersIter it;
    const char *name, *value;
    soup_message_headers_iter_init(&it, headers);
    while (soup_message_headers_iter_next(&it, &name, &value))
      request.headers.emplace_back(name, value);
    request.body = read_body(raw);

    const std::string* origin_header = ipc::find_header(request.headers, "Origin");
    // Copied, because find_header() points into `request`, which is moved into the parser below.
    const std::string origin = origin_header ? *origin_header : std::string();
    const WindowId window = bridge_window(webkit_uri_scheme_request_get_web_view(raw));
    auto call = ipc::parse_scheme_request(std::move(request));
    // Window 0 means the view has no command bridge, so even a well-formed call is refused. The
    // Origin is passed on only if one was sent; otherwise the failure gets null.
    if (!call || window == 0) {
      const std::string text = call ? "the web view has no command bridge" : call.error().message;
      finish(raw, ipc::scheme_failure(text, origin.empty() ? nullptr : &origin));
      return;
    }

    auto pending = std::make_shared<PendingRequest>(&backend, RequestPtr::retain(raw), origin);
    Responder responder([pending](CallReply reply) {
      // The task holds `pending` too, so the request and its origin last until finish() has run
      // even if the responder is destroyed first.
      on_ui_thread(*pending->backend, [pending, reply = std::move(reply)]() mutable {
        finish(pending->request.get(), ipc::scheme_reply(std::move(reply), pending->origin));
      });
    });
    backend.events().on_call(window, std::move(*call), std::move(responder));
  });
}

}  // namespace

void register_ipc_scheme(GtkBackend& backend, WebKitWebContext* context) {
  constexpr const char* done_key = "casement-ipc-scheme";
  // The context itself carries the mark, so web views sharing a context register the scheme once.
  // The first caller's `backend` stays the handler's data, without a destroy function, and must
  // outlive the requests of that context.
  if (g_object_get_data(G_OBJECT(context), done_key)) return;
  g_object_set_data(G_OBJECT(context), done_key, GINT_TO_POINTER(1));
  const std::string scheme(bridge::scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &backend, nullptr);
  // Without this an https page is kept from the scheme by mixed-content rules before the
  // handler is ever asked.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace casement::gtk
