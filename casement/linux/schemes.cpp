#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "backend.hpp"
#include "linux/bridge.hpp"

namespace casement::gtk {
namespace {

using RequestPtr = GObjectPtr<WebKitURISchemeRequest>;

// A request body, read block by block. WebKit does not tell its length ahead, and growing one
// buffer as it comes would copy what was read at every step: the blocks are joined once at the
// end instead. The first block lives on the stack and is filled before any other is taken, so
// that a call's body, which fits in it, costs no block on the heap.
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return {};
  constexpr std::size_t block_size = 64 * 1024;
  // Fills a block; the size it then holds, short of the block's only at the body's end.
  const auto fill = [&](std::uint8_t* block) {
    std::size_t offset = 0;
    while (offset < block_size) {
      const gssize n =
          g_input_stream_read(stream.get(), block + offset, block_size - offset, nullptr, nullptr);
      if (n <= 0) break;
      offset += static_cast<std::size_t>(n);
    }
    return offset;
  };
  std::uint8_t first[block_size];
  const std::size_t first_size = fill(first);
  std::vector<std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>> rest;
  std::size_t total = first_size;
  for (std::size_t last = first_size; last == block_size;) {
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(block_size);
    last = fill(block.get());
    if (last == 0) break;
    total += last;
    rest.emplace_back(std::move(block), last);
  }
  std::vector<std::uint8_t> body;
  body.reserve(total);
  body.insert(body.end(), first, first + first_size);
  for (const auto& [bytes, size] : rest) body.insert(body.end(), bytes.get(), bytes.get() + size);
  return body;
}

// The request as the core reads it. WebKit makes each part anew (a copy in UTF-8, the headers, a
// body stream) for each request that asks for it, which costs more than answering a small file,
// so each scheme gets only the parts it reads.
SchemeRequest plain_request(WebKitURISchemeRequest* raw, bool address_only) {
  SchemeRequest request;
  if (address_only) {
    request.uri = webkit_uri_scheme_request_get_uri(raw);
    return request;
  }
  request.path = webkit_uri_scheme_request_get_path(raw);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(raw)) {
    SoupMessageHeadersIter it;
    const char *name, *value;
    soup_message_headers_iter_init(&it, headers);
    // Room for what a page's request carries, so that the list is not moved as it grows.
    request.headers.reserve(16);
    while (soup_message_headers_iter_next(&it, &name, &value))
      request.headers.emplace_back(name, value);
  }
  request.body = read_body(raw);
  return request;
}

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  using Body = decltype(response.body);
  auto* owned = new Body(std::move(response.body));
  const auto bytes = std::visit(
      [](const auto& b) { return std::pair<const void*, std::size_t>(b.data(), b.size()); },
      *owned);
  // The stream borrows the body; WebKit reads it after this returns.
  GBytes* data = g_bytes_new_with_free_func(
      bytes.first, bytes.second, [](gpointer p) { delete static_cast<Body*>(p); }, owned);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);

  auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes.second)));
  const auto status = static_cast<guint>(response.status);
  webkit_uri_scheme_response_set_status(reply.get(), status, soup_status_get_phrase(status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (const std::string* type = find_header(response.headers, "Content-Type"))
    webkit_uri_scheme_response_set_content_type(reply.get(), type->c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// A request waiting for its response. WebKit's request object belongs to the UI thread: it is
// finished and released there, whichever thread lets go of it last.
struct PendingRequest {
  GtkBackend* backend;
  RequestPtr request;

  PendingRequest(GtkBackend* b, RequestPtr r) : backend(b), request(std::move(r)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    if (!request || on_ui_thread()) return;
    auto last = std::make_shared<RequestPtr>(std::move(request));
    backend->post([last] { last->reset(); });
  }
};

struct SchemeHandler {
  GtkBackend* backend;
  std::string scheme;
  bool address_only;
};

void on_request(WebKitURISchemeRequest* raw, gpointer data) {
  auto& handler = *static_cast<SchemeHandler*>(data);
  GtkBackend& backend = *handler.backend;
  backend.guarded([&] {
    auto pending = std::make_shared<PendingRequest>(&backend, RequestPtr::retain(raw));
    const WindowId window = window_of(webkit_uri_scheme_request_get_web_view(raw));
    backend.events().on_scheme_request(window, handler.scheme,
                                       plain_request(raw, handler.address_only),
                                       [pending](SchemeResponse response) {
                                         finish(pending->request.get(), std::move(response));
                                       });
  });
}

}  // namespace

void register_scheme(GtkBackend& backend, WebKitWebContext* context, const CustomScheme& scheme) {
  const std::string name(scheme.name);
  const std::string done_key = "casement-scheme-" + name;
  if (g_object_get_data(G_OBJECT(context), done_key.c_str())) return;
  g_object_set_data(G_OBJECT(context), done_key.c_str(), GINT_TO_POINTER(1));
  webkit_web_context_register_uri_scheme(
      context, name.c_str(), on_request, new SchemeHandler{&backend, name, scheme.address_only},
      [](gpointer handler) { delete static_cast<SchemeHandler*>(handler); });
  // Without "secure", an https page (the hosted application) cannot reach the scheme at all:
  // WebKit blocks the request as mixed content before the handler sees it. Reading the answers
  // is then up to CORS and the origin header; WebKitGTK already applies CORS to custom schemes,
  // "CORS-enabled" only says so.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  if (scheme.cors_enabled)
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace casement::gtk
