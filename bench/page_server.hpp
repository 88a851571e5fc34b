/*
 * Starts a libsoup server on a free loopback port, answers each request from a map of path to
 * HTML, and returns the origin, without a trailing slash, for the caller to append a path to.
 */
#pragma once

#include <libsoup/soup.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

// Serves the benchmark's pages on http://127.0.0.1 with the headers that isolate them across
// origins: only then does WebKit give the page's clock a resolution finer than a millisecond.
namespace bench {

// The server goes on using `pages` after this returns, so the map must outlive it and stay
// unchanged; a temporary would dangle. Requests are answered only while the main context runs.
inline std::string serve_pages(const std::map<std::string, std::string>& pages) {
  SoupServer* server = soup_server_new(nullptr, nullptr);
  // With a null path this handler takes every path, so map keys need their leading slash.
  soup_server_add_handler(
      server, nullptr,
      [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        const auto& all = *static_cast<const std::map<std::string, std::string>*>(data);
        const auto it = all.find(path);
        if (it == all.end()) {
          soup_server_message_set_status(message, 404, nullptr);
          return;
        }
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_append(headers, "Cross-Origin-Opener-Policy", "same-origin");
        soup_message_headers_append(headers, "Cross-Origin-Embedder-Policy", "require-corp");
        soup_server_message_set_status(message, 200, nullptr);
        // Static memory means libsoup sends the map's own bytes without copying them.
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC,
                                         it->second.data(), it->second.size());
      },
      const_cast<std::map<std::string, std::string>*>(&pages), nullptr);
  GError* error = nullptr;
  // Port 0 lets the system pick a free port, read back below.
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
    throw std::runtime_error(std::string("cannot listen: ") + error->message);
  GSList* uris = soup_server_get_uris(server);
  const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace bench
