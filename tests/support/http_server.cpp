#include "http_server.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace test_support {

struct HttpServerState {
  HttpServer::Handler handler;
  std::string origin;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable counted;
  int requests = 0;
};

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

HttpRequest read_request(SoupServerMessage* message) {
  HttpRequest request;
  request.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  request.path = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri)) request.path += std::string("?") + query;
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(message),
      [](const char* name, const char* value, gpointer data) {
        auto& headers = *static_cast<std::map<std::string, std::string>*>(data);
        std::string& kept = headers[lower(name)];
        kept += kept.empty() ? value : std::string(", ") + value;
      },
      &request.headers);
  GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  request.body.assign(data ? data : "", size);
  g_bytes_unref(body);
  return request;
}

void answer(SoupServerMessage* message, const HttpResponse& response) {
  if (response.status == 0) {
    // Taken from the server before anything is written, so the client sees the connection end.
    GIOStream* connection = soup_server_message_steal_connection(message);
    g_io_stream_close(connection, nullptr, nullptr);
    g_object_unref(connection);
    return;
  }
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // A client sends a request again when a connection it reused closes without an answer; with
  // a fresh connection for each request, a dropped one is seen once, as the handler meant.
  soup_message_headers_replace(headers, "Connection", "close");
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  soup_server_message_set_response(message, response.content_type.c_str(), SOUP_MEMORY_COPY,
                                   response.body.data(), response.body.size());
}

void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  auto* state = static_cast<HttpServerState*>(data);
  const HttpRequest request = read_request(message);
  {
    std::lock_guard lock(state->mutex);
    ++state->requests;
  }
  state->counted.notify_all();
  HttpResponse response;
  try {
    response = state->handler(request);
  } catch (const std::exception& error) {
    response = {500, "text/plain", {}, std::string("handler failed: ") + error.what()};
  }
  answer(message, response);
}

// Made on the server's thread, whose default main context it then uses.
SoupServer* listen(HttpServer::Scheme scheme, HttpServerState* state, std::string& origin) {
  GTlsCertificate* certificate = nullptr;
  GError* error = nullptr;
  if (scheme == HttpServer::Scheme::https) {
    certificate = g_tls_certificate_new_from_files(TEST_TLS_CERT, TEST_TLS_KEY, &error);
    if (!certificate) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("test certificate: " + message);
    }
  }
  SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
  if (certificate) g_object_unref(certificate);
  soup_server_add_handler(server, nullptr, serve, state, nullptr);
  const auto options = SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                               (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
  if (!soup_server_listen_local(server, 0, options, &error)) {
    const std::string message = error->message;
    g_error_free(error);
    g_object_unref(server);
    throw std::runtime_error("cannot listen on 127.0.0.1: " + message);
  }
  GSList* uris = soup_server_get_uris(server);
  const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  origin = std::string(certificate ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
  return server;
}

}  // namespace

HttpServer::HttpServer(Handler handler, Scheme scheme)
    : m_state(std::make_unique<HttpServerState>()) {
  HttpServerState* state = m_state.get();
  state->handler = std::move(handler);
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);
  auto ready = std::make_shared<std::promise<std::string>>();
  auto origin = ready->get_future();
  state->thread = std::thread([state, scheme, ready] {
    g_main_context_push_thread_default(state->context);
    SoupServer* server = nullptr;
    try {
      std::string text;
      server = listen(scheme, state, text);
      ready->set_value(std::move(text));
    } catch (...) {
      ready->set_exception(std::current_exception());
    }
    if (server) {
      g_main_loop_run(state->loop);
      soup_server_disconnect(server);
      g_object_unref(server);
      // Lets the closed connections' last callbacks run before the context goes.
      while (g_main_context_iteration(state->context, FALSE)) {
      }
    }
    g_main_context_pop_thread_default(state->context);
  });
  try {
    state->origin = origin.get();
  } catch (...) {
    state->thread.join();
    g_main_loop_unref(state->loop);
    g_main_context_unref(state->context);
    throw;
  }
}

HttpServer::~HttpServer() {
  // Through the server's own context: a quit sent before its loop runs would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      m_state->loop, nullptr);
  g_source_attach(quit, m_state->context);
  g_source_unref(quit);
  m_state->thread.join();
  g_main_loop_unref(m_state->loop);
  g_main_context_unref(m_state->context);
}

const std::string& HttpServer::origin() const { return m_state->origin; }

std::string HttpServer::url(std::string_view path) const {
  return m_state->origin + std::string(path);
}

int HttpServer::requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests;
}

bool HttpServer::wait_for_requests(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_state->mutex);
  return m_state->counted.wait_for(lock, timeout, [&] { return m_state->requests >= count; });
}

HttpServer::Handler serve_pages(std::map<std::string, std::string> pages,
                                std::map<std::string, std::string> headers) {
  return [pages = std::move(pages), headers = std::move(headers)](const HttpRequest& request) {
    const auto it = pages.find(request.path.substr(0, request.path.find('?')));
    if (it == pages.end()) return HttpResponse{404, "text/plain", {}, "not found"};
    return HttpResponse{200, "text/html; charset=utf-8", headers, it->second};
  };
}

const char* tls_certificate_file() { return TEST_TLS_CERT; }

}  // namespace test_support
