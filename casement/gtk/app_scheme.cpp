#include "gtk/app_scheme.hpp"

#include <libsoup/soup.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "casement/async.hpp"
#include "core/assets/asset_server.hpp"
#include "core/bridge/origin.hpp"
#include "gtk/backend.hpp"

namespace casement::gtk {
namespace {

constexpr const char* state_key = "casement-app-scheme";

// One per web context: WebKitGTK dispatches a scheme per context, not per view, so the views'
// origins are kept here and found again from each request's view.
struct SchemeState {
  GtkBackend* backend = nullptr;
  const AssetStore* store = nullptr;
  std::map<WebKitWebView*, std::string> origins;
};

using Request = GObjectPtr<WebKitURISchemeRequest>;

void free_body(gpointer body) { delete static_cast<std::vector<unsigned char>*>(body); }

void finish(WebKitURISchemeRequest* request, AssetResponse& response) {
  auto* body = new std::vector<unsigned char>(std::move(response.body));
  const auto size = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_body, body);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);

  auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (auto type = response.header("Content-Type"))
    webkit_uri_scheme_response_set_content_type(reply.get(), std::string(*type).c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void on_request(WebKitURISchemeRequest* raw, gpointer data) {
  auto& state = *static_cast<SchemeState*>(data);
  // A request that no view of ours made (a worker's, say) names no page as its reader.
  auto found = state.origins.find(webkit_uri_scheme_request_get_web_view(raw));
  AssetRequest asked{webkit_uri_scheme_request_get_uri(raw),
                     found != state.origins.end() ? found->second : "null"};
  // The request object is not thread-safe: the worker only carries it back to the UI thread.
  auto request = std::make_shared<Request>(Request::retain(raw));
  GtkBackend* backend = state.backend;
  const AssetServer server(*state.store);
  spawn([server, backend, asked = std::move(asked), request = std::move(request)]() mutable {
    auto response = std::make_shared<AssetResponse>(server.handle(asked));
    backend->post([request = std::move(request), response = std::move(response)] {
      finish(request->get(), *response);
    });
  });
}

void free_state(gpointer data) { delete static_cast<SchemeState*>(data); }

void forget_view(gpointer data, GObject* view) {
  static_cast<SchemeState*>(data)->origins.erase(reinterpret_cast<WebKitWebView*>(view));
}

}  // namespace

void install_app_scheme(GtkBackend& backend, WebKitWebView* webview, const WindowSpec& spec) {
  static const AssetStore no_files{};
  WebKitWebContext* context = webkit_web_view_get_context(webview);
  auto* state = static_cast<SchemeState*>(g_object_get_data(G_OBJECT(context), state_key));
  if (!state) {
    state = new SchemeState;
    g_object_set_data_full(G_OBJECT(context), state_key, state, free_state);
    const std::string scheme(app_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, state, nullptr);
    // Without "secure", an https page (the hosted application) cannot fetch these files at
    // all: WebKit blocks the request as mixed content before the handler sees it. Reading
    // them is then up to CORS and the origin header; WebKitGTK already applies CORS to
    // custom schemes, "CORS-enabled" only says so.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  // The newest backend answers; it outlives the views it creates.
  state->backend = &backend;
  state->store = spec.assets ? spec.assets : &no_files;
  state->origins[webview] = web_view_origin(spec.url);
  g_object_weak_ref(G_OBJECT(webview), forget_view, state);
}

}  // namespace casement::gtk
