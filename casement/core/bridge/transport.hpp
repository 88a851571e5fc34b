#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A text a page posted to the bridge's script message handler; the address of the page that
// posted it, empty when the backend cannot be sure which page that was (read once per page,
// not once per message); and the script expression of the object whose runCallback answers in
// that page and in no other.
struct ScriptMessage {
  std::string text;
  boost::urls::url page;
  std::string reply_to;
};

// The object that answers in whatever page is shown: the internals object.
std::string internals_object();

// The call a script message carries, or why the message does not parse. `page` is the address
// of the page that posted it, which the call keeps; an empty one makes the call remote.
Result<CommandCall> read_script_message(std::string_view text, boost::urls::url page);

// The failure callback of a message that does not parse as a whole, when its top level still
// names one (the page side writes the identifiers before the payload).
std::optional<std::uint32_t> failure_callback(std::string_view text);

// A script that runs callback `id` of `target` (a ScriptMessage's reply_to) with the reply's
// value. It has the plain shape `a.b.runCallback(id, literal)`, which the engine reads fast
// however large the literal, and where `a.b` is missing it stops before reading the literal. A
// JSON reply's text becomes the script in place.
std::string reply_script(std::string_view target, std::uint32_t id, CallReply reply);
// A script that reports `text` on the console of the page whose object `target` is, as an error.
std::string console_error_script(std::string_view target, std::string_view text);

}  // namespace casement::bridge
