#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/url/url_view.hpp>

#include "casement/command.hpp"
#include "casement/result.hpp"

// The framing of the bridge's two transports, without the platform: what a custom-scheme
// request or a script message becomes as a call, and how a reply goes back over each.
namespace casement::ipc {

// A POST to the bridge's custom scheme, as the web view handed it over.
struct SchemeRequest {
  std::string path;  // as requested: percent-encoded, starting with "/"
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// The call a request carries, or the text of the status-500 answer for a malformed one.
Result<CommandCall> parse_scheme_request(SchemeRequest request);

// A value of a header, looked up without regard to case.
const std::string* find_header(const std::vector<std::pair<std::string, std::string>>& headers,
                               std::string_view name);

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::variant<std::string, std::vector<std::uint8_t>> body;
};

// The response for a call's reply. `origin` is the request's Origin, allowed to read it.
SchemeResponse scheme_reply(CallReply reply, std::string_view origin);
// The status-500 answer to a malformed request; readable by `origin` when there is one.
SchemeResponse scheme_failure(std::string_view text, const std::string* origin);

// The call a script message carries, or why the message does not parse. `page` is the address
// of the page that posted it.
Result<CommandCall> parse_script_message(std::string_view text, boost::urls::url_view page);

// A script that runs callback `id` of the page with the reply's value.
std::string reply_script(std::uint32_t id, const CallReply& reply);
// A script that reports `text` on the page's console as an error.
std::string console_error_script(std::string_view text);

}  // namespace casement::ipc
