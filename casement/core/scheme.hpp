#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The plain data of one request to a custom scheme of the shell and of its answer: what the
// backend turns the web view's request objects into, and back.
namespace casement {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A header's value, looked up without regard to case; null when absent.
const std::string* find_header(const Headers& headers, std::string_view name);

// A custom scheme the web views register, whether requests to it get CORS treatment, and
// whether its answers depend on the request's address alone: its requests then reach the core
// as their address and nothing else.
struct CustomScheme {
  std::string_view name;
  bool cors_enabled = false;
  bool address_only = false;
};

// A request to a custom scheme: the whole address for a scheme answered from the address alone,
// and the rest, without the address, for any other.
struct SchemeRequest {
  std::string uri;
  std::string path;  // as requested: percent-encoded, starting with "/"
  Headers headers;
  std::vector<std::uint8_t> body;
};

// Bytes kept by their owner and served as they are to every request for them.
struct SharedBytes {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;

  const std::uint8_t* data() const { return bytes->data(); }
  std::size_t size() const { return bytes->size(); }
};

struct SchemeResponse {
  int status = 200;
  Headers headers;  // Content-Type among them
  // Any of the forms, so that neither a reply's text nor a file's bytes are copied on the way
  // out.
  std::variant<std::string, std::vector<std::uint8_t>, SharedBytes> body;

  // The value of the first header named `name`, whatever its case.
  std::optional<std::string_view> header(std::string_view name) const;
  std::span<const std::uint8_t> body_bytes() const;
};

// Takes the one response to a request. Called on the UI thread.
using SchemeResponder = std::function<void(SchemeResponse)>;

}  // namespace casement
