// A request to the bridge's scheme, written like an HTTP request: "METHOD PATH" on the first
// line, then "Name: value" header lines up to an empty line, then the body.
//
// Properties: a well-formed request is answered exactly once (none only for a wrong invoke key)
// and a malformed one once with status 500 and its description; every answer names the Origin as
// its reader; a call the rules refuse gets the ACL text; a JSON answer is JSON; an echoed body
// comes back as it went.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_fixture.hpp"
#include "check.hpp"
#include "core/bridge/transport.hpp"
#include "core/json_text.hpp"
#include "written_json.hpp"

namespace {

using namespace casement;
using fuzzing::check;

std::string_view next_line(std::string_view& text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

SchemeRequest parse_input(std::string_view text) {
  SchemeRequest request;
  const std::string_view first = next_line(text);
  // "METHOD path": the method plays no part.
  const auto space = first.find(' ');
  if (space != std::string_view::npos) request.path = first.substr(space + 1);
  request.uri = "ipc://localhost" + request.path;
  while (!text.empty()) {
    const std::string_view line = next_line(text);
    if (line.empty()) break;
    const auto colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  request.body.assign(text.begin(), text.end());
  return request;
}

std::string body_text(const SchemeResponse& response) {
  const auto bytes = response.body_bytes();
  return {bytes.begin(), bytes.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SchemeRequest request =
      parse_input(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto call = bridge::read_scheme_request(request);
  const std::string* origin = find_header(request.headers, "Origin");

  fuzzing::Bridge bridge;
  std::vector<SchemeResponse> answers;
  bridge::exchange_scheme_request(request, bridge.route(),
                                  [&](SchemeResponse r) { answers.push_back(std::move(r)); });
  bridge.settle();

  if (!call) {
    check(answers.size() == 1, "a malformed request is answered once");
    const SchemeResponse& answer = answers.front();
    check(answer.status == 500 && body_text(answer) == call.error().message,
          "a malformed request gets status 500 and its description");
    const auto reader = answer.header("Access-Control-Allow-Origin");
    check(origin && !origin->empty() ? reader == *origin : !reader,
          "a malformed request's answer names its Origin, when it has one");
    return 0;
  }
  if (call->invoke_key != fuzzing::invoke_key) {
    check(answers.empty(), "a call with a wrong invoke key is dropped");
    return 0;
  }
  check(answers.size() == 1, "a well-formed call is answered exactly once");
  const SchemeResponse& answer = answers.front();
  check(answer.status == 200, "a call's answer has status 200");
  check(answer.header("Access-Control-Allow-Origin") == *origin,
        "a call's answer names the request's Origin as its reader");
  const auto status = answer.header("Casement-Status");
  check(status == "ok" || status == "error", "a call's answer says how it went");

  const std::string text = body_text(answer);
  if (answer.header("Content-Type") == "application/octet-stream") {
    check(status == "ok", "only a success carries bytes");
    if (call->command == "plugin:test|echo" &&
        std::holds_alternative<std::vector<std::uint8_t>>(call->body))
      check(text == std::string(request.body.begin(), request.body.end()),
            "echoed bytes come back unchanged");
    return 0;
  }
  check(answer.header("Content-Type") == "application/json", "a JSON answer says so");
  const auto value = read_json(text);
  check(value.has_value(), "a JSON answer is JSON");
  const bool refused = fuzzing::refused_by_rules(call->command, call->page);
  check(refused ==
            (status == "error" && *value == boost::json::string(fuzzing::acl_text(call->command))),
        "exactly the calls the rules refuse get the ACL text");
  if (!refused && call->command == "plugin:test|echo" &&
      std::holds_alternative<boost::json::value>(call->body))
    check(fuzzing::reads_back_as(std::get<boost::json::value>(call->body), *value),
          "an echoed value comes back equal");
  return 0;
}
