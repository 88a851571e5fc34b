#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The HTTP server of the tests and benchmarks: 127.0.0.1 on an ephemeral port, plain or with the
// build's self-signed certificate. It runs its own thread and main context, so it answers even
// while the thread that made it is blocked, the UI thread included.
namespace test_support {

using namespace std::chrono_literals;

struct HttpRequest {
  std::string method;
  std::string path;                            // as sent, with the query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;  // 0: close the connection without answering
  std::string content_type = "text/html; charset=utf-8";
  std::map<std::string, std::string> headers;
  std::string body;
};

struct HttpServerState;

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  enum class Scheme { http, https };

  // Listens at once; `handler` answers every request on the server's thread.
  explicit HttpServer(Handler handler, Scheme scheme = Scheme::http);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  const std::string& origin() const;
  // The origin followed by `path`.
  std::string url(std::string_view path = "/") const;
  // Requests that have reached the handler so far.
  int requests() const;
  // Waits until `count` requests have reached the handler; returns whether they did in time.
  bool wait_for_requests(int count, std::chrono::milliseconds timeout = 20s) const;

 private:
  std::unique_ptr<HttpServerState> m_state;
};

// A handler that answers each path of `pages` (the query left aside) with its HTML and
// `headers`, and any other with 404.
HttpServer::Handler serve_pages(std::map<std::string, std::string> pages,
                                std::map<std::string, std::string> headers = {});

// The self-signed certificate (for 127.0.0.1) that https servers present, as a PEM file.
const char* tls_certificate_file();

}  // namespace test_support
