#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include "casement/command.hpp"
#include "casement/result.hpp"
#include "core/scheme.hpp"

// The framing of the bridge's two transports: what a request to the bridge's custom scheme or a
// script message becomes as a call, and what a call's reply becomes on the way back.
namespace casement::bridge {

// The call a request to the bridge's scheme carries, with the request's Origin as its page
// address, or the text of the status-500 answer for a malformed request.
Result<CommandCall> read_scheme_request(SchemeRequest request);

// The response for a call's reply. `origin` is the request's Origin, allowed to read it.
SchemeResponse scheme_reply(CallReply reply, std::string_view origin);
// The status-500 answer to a malformed request; readable by `origin` when there is one.
SchemeResponse scheme_failure(std::string_view text, const std::string* origin);

// A text a page posted to the bridge's script message handler, and the address of the page that
// posted it: empty when the backend cannot be sure which page that was (read once per page, not
// once per message). The text stays the backend's, alive until the exchange that reads it has
// returned: a large message is not copied on its way in.
struct ScriptMessage {
  std::string_view text;
  boost::urls::url page;
};

// The call a script message carries, or why the message does not parse. `page` is the address
// of the page that posted it, which the call keeps; an empty one makes the call remote.
Result<CommandCall> read_script_message(std::string_view text, boost::urls::url page);

// The failure callback of a message that does not parse as a whole, when its top level still
// names one (the page side writes the identifiers before the payload).
std::optional<std::uint32_t> failure_callback(std::string_view text);

// The answer to a script message, which the backend hands to the page that posted it, and to no
// other: callback `id` runs with the value of a JSON text or with bytes (as an ArrayBuffer), or
// the page reports an error on its console.
struct JsonAnswer {
  std::uint32_t id = 0;
  std::string text;
  bool operator==(const JsonAnswer&) const = default;
};
struct BytesAnswer {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const BytesAnswer&) const = default;
};
struct ConsoleError {
  std::string text;
  bool operator==(const ConsoleError&) const = default;
};
using MessageAnswer = std::variant<JsonAnswer, BytesAnswer, ConsoleError>;

// The answer that runs callback `id` with the reply's value.
MessageAnswer message_answer(std::uint32_t id, CallReply reply);

}  // namespace casement::bridge
