#include "core/bridge/transport.hpp"

#include <algorithm>
#include <charconv>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>

#include "core/ascii.hpp"
#include "core/base64.hpp"
#include "core/bridge/names.hpp"
#include "core/json_text.hpp"
#include "core/percent_decode.hpp"

namespace casement::bridge {
namespace {

namespace json = boost::json;

// Accepts plain decimal digits and nothing else. "12" gives 12, while "", "12a", "-1", "+1" and
// "4294967296", one past the 32-bit maximum, give nothing.
std::optional<std::uint32_t> parse_id(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Boost.JSON parses 7 as a signed integer and uses the unsigned kind only for values beyond the
// signed range, so both are checked. A number written as 7.0 is a double and is refused.
std::optional<std::uint32_t> json_id(const json::value* v) {
  if (!v) return std::nullopt;
  if (v->is_uint64() && v->get_uint64() <= UINT32_MAX)
    return static_cast<std::uint32_t>(v->get_uint64());
  if (v->is_int64() && v->get_int64() >= 0 && v->get_int64() <= UINT32_MAX)
    return static_cast<std::uint32_t>(v->get_int64());
  return std::nullopt;
}

// Picks out the headers that serve the transport itself, which are kept from the headers the
// command sees.
bool is_bridge_header(std::string_view name) {
  return ascii_iequals(name, bridge::callback_header) ||
         ascii_iequals(name, bridge::error_header) ||
         ascii_iequals(name, bridge::invoke_key_header);
}

// "application/json; charset=utf-8" gives "application/json". The result views the text passed in.
std::string_view media_type(std::string_view content_type) {
  content_type = content_type.substr(0, content_type.find(';'));
  while (!content_type.empty() && content_type.back() == ' ') content_type.remove_suffix(1);
  return content_type;
}

}  // namespace

Result<CommandCall> read_scheme_request(SchemeRequest request) {
  CommandCall call;
  const std::string_view path = request.path;
  call.command = percent_decode_text(path.empty() ? path : path.substr(1));

  const std::string* key = find_header(request.headers, bridge::invoke_key_header);
  if (!key) return Error{"missing " + std::string(bridge::invoke_key_header) + " header"};
  call.invoke_key = *key;
  for (auto [name, field] : {std::pair{bridge::callback_header, &call.callback},
                             std::pair{bridge::error_header, &call.error}}) {
    const std::string* text = find_header(request.headers, name);
    if (!text) return Error{"missing " + std::string(name) + " header"};
    const auto id = parse_id(*text);
    if (!id) return Error{"invalid " + std::string(name) + " header value"};
    *field = *id;
  }
  const std::string* origin = find_header(request.headers, "Origin");
  if (!origin) return Error{"missing Origin header"};
  const auto page = boost::urls::parse_absolute_uri(*origin);
  if (!page) return Error{"invalid Origin header value: " + *origin};
  call.page = boost::urls::url(*page);

  const std::string* type = find_header(request.headers, "Content-Type");
  if (type && ascii_iequals(media_type(*type), "application/json")) {
    if (request.body.empty()) {
      call.body = json::object();
    } else {
      auto value = read_json(std::string_view(reinterpret_cast<const char*>(request.body.data()),
                                              request.body.size()));
      if (!value) return Error{"failed to parse JSON body: " + value.error().message};
      call.body = std::move(*value);
    }
  } else {
    call.body = std::move(request.body);
  }

  for (auto& [name, value] : request.headers)
    if (!is_bridge_header(name)) call.headers.emplace(std::move(name), std::move(value));
  return call;
}

SchemeResponse scheme_reply(CallReply reply, std::string_view origin) {
  SchemeResponse response;
  const bool bytes = std::holds_alternative<CallReply::Bytes>(reply.value);
  // Built in place: a list of pairs would be copied in, its long texts allocated twice.
  response.headers.reserve(4);
  response.headers.emplace_back("Content-Type",
                                bytes ? "application/octet-stream" : "application/json");
  response.headers.emplace_back("Access-Control-Allow-Origin", origin);
  response.headers.emplace_back("Access-Control-Expose-Headers", bridge::status_header);
  response.headers.emplace_back(bridge::status_header, reply.is_failure() ? "error" : "ok");
  if (auto* text = std::get_if<CallReply::Json>(&reply.value))
    response.body = std::move(text->text);
  else if (auto* data = std::get_if<CallReply::Bytes>(&reply.value))
    response.body = std::move(data->data);
  else
    response.body = to_json(std::get<CallReply::Failure>(reply.value).value);
  return response;
}

// Serves requests that could not be read as a call, where no command ran and the text is plain
// rather than JSON.
SchemeResponse scheme_failure(std::string_view text, const std::string* origin) {
  SchemeResponse response;
  response.status = 500;
  response.headers = {{"Content-Type", "text/plain"}};
  // Without this header a page on another origin cannot read the error text.
  if (origin) response.headers.emplace_back("Access-Control-Allow-Origin", *origin);
  response.body = std::string(text);
  return response;
}

// The page's address comes from the caller and not from the message, so a message cannot name its
// own origin.
Result<CommandCall> read_script_message(std::string_view text, boost::urls::url page) {
  auto parsed = read_json(text);
  if (!parsed) return Error{"the message is not JSON: " + parsed.error().message};
  auto* message = parsed->if_object();
  if (!message) return Error{"the message is not a JSON object"};

  CommandCall call;
  call.page = std::move(page);
  const auto* cmd = message->if_contains("cmd");
  if (!cmd || !cmd->is_string()) return Error{"the message has no command"};
  call.command = cmd->get_string();
  const auto callback = json_id(message->if_contains("callback"));
  const auto error = json_id(message->if_contains("error"));
  if (!callback || !error) return Error{"the message has no valid callback identifiers"};
  call.callback = *callback;
  call.error = *error;
  const auto* key = message->if_contains(bridge::message_key_member);
  if (!key || !key->is_string()) return Error{"the message has no invoke key"};
  call.invoke_key = key->get_string();

  json::value* payload = message->if_contains("payload");
  const auto* raw = message->if_contains(bridge::message_raw_member);
  // Only a literal true marks raw bytes: "AQI=" then becomes the bytes 1 and 2. Without the flag
  // the same payload stays a JSON string.
  if (raw && raw->is_bool() && raw->get_bool()) {
    if (!payload || !payload->is_string()) return Error{"the raw payload is not base64 text"};
    auto bytes = base64_decode(payload->get_string());
    if (!bytes) return Error{"the raw payload is not base64 text"};
    call.body = std::move(*bytes);
  } else if (payload && !payload->is_null()) {
    // A missing or null payload falls through to the empty object below.
    call.body = std::move(*payload);
  } else {
    call.body = json::object();
  }

  // Options or headers that are absent or not objects are passed over, but one header whose value
  // is not text fails the whole message.
  if (const auto* options = message->if_contains("options"); options && options->is_object()) {
    if (const auto* headers = options->get_object().if_contains("headers");
        headers && headers->is_object()) {
      for (const auto& [name, value] : headers->get_object()) {
        if (!value.is_string()) return Error{"header " + std::string(name) + " is not text"};
        call.headers.emplace(std::string(name), std::string(value.get_string()));
      }
    }
  }
  return call;
}

namespace {

// Watches the top level of a message for its failure callback: a member "error" holding an
// unsigned 32-bit number. Parsing may fail later on; what was seen before that stays.
struct FailureCallbackScan {
  // The parser requires these four limits of its handler; at the largest value they stop no
  // message.
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);

  // 0 outside the document's outermost container and 1 directly inside it, the one level where
  // keys are looked at.
  std::size_t depth = 0;
  // Collects the pieces of a top-level key; empty between keys.
  std::string key;
  // True only from the key "error" to the start or end of its value.
  bool at_error_member = false;
  std::optional<std::uint32_t> found;

  // Clearing the flag here keeps the 5 in {"error":[5]} or {"error":{"x":5}} from being taken for
  // the callback.
  bool enter(boost::system::error_code&) {
    ++depth;
    at_error_member = false;
    return true;
  }
  bool leave(boost::system::error_code&) {
    --depth;
    return true;
  }
  // Runs after each scalar, so the flag does not reach the next member.
  bool value(boost::system::error_code&) {
    at_error_member = false;
    return true;
  }
  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_array_begin(boost::system::error_code& ec) { return enter(ec); }
  bool on_array_end(std::size_t, boost::system::error_code& ec) { return leave(ec); }
  bool on_object_begin(boost::system::error_code& ec) { return enter(ec); }
  bool on_object_end(std::size_t, boost::system::error_code& ec) { return leave(ec); }
  bool on_string_part(json::string_view, std::size_t, boost::system::error_code&) { return true; }
  bool on_string(json::string_view, std::size_t, boost::system::error_code& ec) {
    return value(ec);
  }
  // The parser may hand over a long or escaped key in pieces, so they are joined before the
  // comparison in `on_key`.
  bool on_key_part(json::string_view part, std::size_t, boost::system::error_code&) {
    if (depth == 1) key.append(part.data(), part.size());
    return true;
  }
  bool on_key(json::string_view part, std::size_t, boost::system::error_code&) {
    if (depth == 1) {
      key.append(part.data(), part.size());
      at_error_member = key == "error";
      key.clear();
    }
    return true;
  }
  bool on_number_part(json::string_view, boost::system::error_code&) { return true; }
  bool on_int64(std::int64_t n, json::string_view, boost::system::error_code& ec) {
    // A negative or too large number leaves `found` as it was. If "error" occurs twice, the last
    // usable number stands.
    if (at_error_member && n >= 0 && n <= UINT32_MAX) found = static_cast<std::uint32_t>(n);
    return value(ec);
  }
  bool on_uint64(std::uint64_t n, json::string_view, boost::system::error_code& ec) {
    if (at_error_member && n <= UINT32_MAX) found = static_cast<std::uint32_t>(n);
    return value(ec);
  }
  bool on_double(double, json::string_view, boost::system::error_code& ec) { return value(ec); }
  bool on_bool(bool, boost::system::error_code& ec) { return value(ec); }
  bool on_null(boost::system::error_code& ec) { return value(ec); }
  bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
  bool on_comment(json::string_view, boost::system::error_code&) { return true; }
};

}  // namespace

// Runs on text the full reader has refused, whether for its syntax or for a missing member. From
// {"callback":1,"error":7,"cmd": it still gets 7, because the number was seen before the text
// broke off.
std::optional<std::uint32_t> failure_callback(std::string_view text) {
  json::parse_options options;
  options.max_depth = max_json_depth;
  json::basic_parser<FailureCallbackScan> parser(options);
  boost::system::error_code ec;
  // The false says that no more text follows. The error code is left unread, as a parse that stops
  // early is expected here.
  parser.write_some(false, text.data(), text.size(), ec);
  return parser.handler().found;
}

// The caller has already chosen `id` between the success and the failure callback. That number is
// all that tells a failure from a JSON reply, since both become a JsonAnswer.
MessageAnswer message_answer(std::uint32_t id, CallReply reply) {
  if (auto* text = std::get_if<CallReply::Json>(&reply.value))
    return JsonAnswer{id, std::move(text->text)};
  if (auto* bytes = std::get_if<CallReply::Bytes>(&reply.value))
    return BytesAnswer{id, std::move(bytes->data)};
  return JsonAnswer{id, to_json(std::get<CallReply::Failure>(reply.value).value)};
}

}  // namespace casement::bridge
