/*
 * A small HTTP server on the loopback address that answers each request through a handler. One
 * thread accepts connections and gives each a thread of its own, which reads one request, calls
 * the handler, writes the answer and closes. The handler therefore runs off the test's thread,
 * possibly several times at once. Every wait for a client is cut into 50 ms steps so that m_stop
 * is noticed.
 */
#include "http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace e2e {

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler)) {
  m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one; getsockname reads it back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_socket, 16) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t length = sizeof address;
  getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  // Started last, once the socket listens and the port is known.
  m_thread = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  m_stop = true;
  // The accepting thread goes first: after it has ended, no connection can be added to the list
  // walked next.
  m_thread.join();
  for (auto& connection : m_connections) connection.join();
  close(m_socket);
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

namespace {

// Reads what is there, waiting in short steps so that a client that keeps an idle connection
// open does not hold the server up when it stops.
ssize_t read_some(int fd, char* buffer, std::size_t size, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) return read(fd, buffer, size);
  }
  return -1;
}

// Returns false when the client leaves early or the server stops; such a request is neither
// counted nor answered.
bool read_request(int fd, HttpRequest& request, const std::atomic<bool>& stop) {
  std::string data;
  char buffer[8192];
  std::size_t header_end;
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = read_some(fd, buffer, sizeof buffer, stop);
    if (n <= 0) return false;
    data.append(buffer, n);
  }
  std::size_t line_end = data.find("\r\n");
  const std::string line = data.substr(0, line_end);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters from 4
  // on, query included.
  const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
  request.method = line.substr(0, sp1);
  request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t pos = line_end + 2;
  // The last header's line end is header_end itself, which moves `pos` past it and ends the loop.
  while (pos < header_end) {
    const std::size_t end = data.find("\r\n", pos);
    const std::string header = data.substr(pos, end - pos);
    const auto colon = header.find(':');
    std::string name = header.substr(0, colon);
    // Handlers look headers up in lower case, however the client wrote them. Of repeated headers
    // the last one wins.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::string value = header.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers[name] = value;
    pos = end + 2;
  }
  // The reads above may already have taken in some or all of the body.
  request.body = data.substr(header_end + 4);
  const auto length = request.headers.find("content-length");
  const std::size_t wanted = length == request.headers.end() ? 0 : std::stoul(length->second);
  while (request.body.size() < wanted) {
    const ssize_t n = read_some(fd, buffer, sizeof buffer, stop);
    if (n <= 0) return false;
    request.body.append(buffer, n);
  }
  return true;
}

// One write may take only part of the data, hence the loop; on an error the rest is dropped.
void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void HttpServer::serve() {
  while (!m_stop) {
    pollfd p{m_socket, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(m_connections_mutex);
    m_connections.emplace_back([this, fd] { answer(fd); });
  }
}

void HttpServer::answer(int fd) {
  HttpRequest request;
  if (read_request(fd, request, m_stop)) {
    // Counted before the handler runs, so the count can be ahead of the answers.
    ++m_requests;
    const HttpResponse response = m_handler(request);
    // With status 0 the connection closes without a byte sent, which the client sees as a failure.
    if (response.status != 0) {
      std::string head = "HTTP/1.1 " + std::to_string(response.status) + " X\r\n";
      head += "Content-Type: " + response.content_type + "\r\n";
      head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
      // One connection carries one request, and the client has to know not to reuse it.
      head += "Connection: close\r\n";
      for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
      write_all(fd, head + "\r\n" + response.body);
    }
  }
  close(fd);
}

}  // namespace e2e
