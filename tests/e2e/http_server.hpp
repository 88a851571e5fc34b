#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for tests: a thread per connection, one request each.
namespace e2e {

struct HttpRequest {
  std::string method;
  std::string path;                            // with the query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;  // 0: close the connection without answering
  std::string content_type = "text/html; charset=utf-8";
  std::map<std::string, std::string> headers;
  std::string body;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Listens on an ephemeral port; `handler` answers every request on the server's thread.
  explicit HttpServer(Handler handler);
  ~HttpServer();

  int port() const { return m_port; }
  // "http://127.0.0.1:<port>" + path
  std::string url(const std::string& path = "/") const;
  // Requests served so far.
  int requests() const { return m_requests; }

 private:
  void serve();
  void answer(int fd);
  Handler m_handler;
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::thread m_thread;
  std::mutex m_connections_mutex;
  std::vector<std::thread> m_connections;
};

}  // namespace e2e
