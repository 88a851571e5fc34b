#include "core/bridge/transport.hpp"

#include <algorithm>
#include <charconv>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>

#include "core/base64.hpp"
#include "core/bridge/names.hpp"
#include "core/json_text.hpp"
#include "core/percent_decode.hpp"
#include "core/utf8.hpp"

namespace casement::ipc {
namespace {

namespace json = boost::json;

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::optional<std::uint32_t> parse_id(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> json_id(const json::value* v) {
  if (!v) return std::nullopt;
  if (v->is_uint64() && v->get_uint64() <= UINT32_MAX)
    return static_cast<std::uint32_t>(v->get_uint64());
  if (v->is_int64() && v->get_int64() >= 0 && v->get_int64() <= UINT32_MAX)
    return static_cast<std::uint32_t>(v->get_int64());
  return std::nullopt;
}

bool is_bridge_header(std::string_view name) {
  return iequals(name, bridge::callback_header) || iequals(name, bridge::error_header) ||
         iequals(name, bridge::invoke_key_header);
}

std::string_view media_type(std::string_view content_type) {
  content_type = content_type.substr(0, content_type.find(';'));
  while (!content_type.empty() && content_type.back() == ' ') content_type.remove_suffix(1);
  return content_type;
}

}  // namespace

const std::string* find_header(const std::vector<std::pair<std::string, std::string>>& headers,
                               std::string_view name) {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return &v;
  return nullptr;
}

Result<CommandCall> parse_scheme_request(SchemeRequest request) {
  CommandCall call;
  const std::string_view path = request.path;
  call.command = utf8_lossy(percent_decode(path.empty() ? path : path.substr(1)));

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
  if (type && iequals(media_type(*type), "application/json")) {
    if (request.body.empty()) {
      call.body = json::object();
    } else {
      boost::system::error_code ec;
      json::value value = json::parse(
          std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size()),
          ec);
      if (ec) return Error{"failed to parse JSON body: " + ec.message()};
      call.body = std::move(value);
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
  response.headers = {{"Access-Control-Allow-Origin", std::string(origin)},
                      {"Access-Control-Expose-Headers", std::string(bridge::status_header)},
                      {std::string(bridge::status_header), reply.is_failure() ? "error" : "ok"}};
  if (auto* text = std::get_if<CallReply::Json>(&reply.value)) {
    response.content_type = "application/json";
    response.body = std::move(text->text);
  } else if (auto* bytes = std::get_if<CallReply::Bytes>(&reply.value)) {
    response.content_type = "application/octet-stream";
    response.body = std::move(bytes->data);
  } else {
    response.content_type = "application/json";
    response.body = to_json(std::get<CallReply::Failure>(reply.value).value);
  }
  return response;
}

SchemeResponse scheme_failure(std::string_view text, const std::string* origin) {
  SchemeResponse response;
  response.status = 500;
  response.content_type = "text/plain";
  if (origin) response.headers = {{"Access-Control-Allow-Origin", *origin}};
  response.body = std::string(text);
  return response;
}

Result<CommandCall> parse_script_message(std::string_view text, boost::urls::url_view page) {
  boost::system::error_code ec;
  json::value parsed = json::parse(text, ec);
  if (ec) return Error{"the message is not JSON: " + ec.message()};
  auto* message = parsed.if_object();
  if (!message) return Error{"the message is not a JSON object"};

  CommandCall call;
  call.page = page;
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
  if (raw && raw->is_bool() && raw->get_bool()) {
    if (!payload || !payload->is_string()) return Error{"the raw payload is not base64 text"};
    auto bytes = base64_decode(payload->get_string());
    if (!bytes) return Error{"the raw payload is not base64 text"};
    call.body = std::move(*bytes);
  } else if (payload && !payload->is_null()) {
    call.body = std::move(*payload);
  } else {
    call.body = json::object();
  }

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

// JSON text is a valid script expression with one difference: in an object literal a member
// named "__proto__" sets the prototype instead of becoming a member. Such a text is parsed.
void append_value(std::string& script, std::string_view json_text) {
  if (json_text.find("__proto__") == std::string_view::npos) {
    script += json_text;
    return;
  }
  script += "JSON.parse(";
  append_json(script, json::string(json_text));
  script += ')';
}

}  // namespace

std::string reply_script(std::uint32_t id, const CallReply& reply) {
  std::string script;
  if (auto* text = std::get_if<CallReply::Json>(&reply.value))
    script.reserve(text->text.size() + 64);
  script += "window.";
  script += bridge::internals;
  script += ".runCallback(";
  script += std::to_string(id);
  script += ',';
  if (auto* text = std::get_if<CallReply::Json>(&reply.value)) {
    append_value(script, text->text);
  } else if (auto* bytes = std::get_if<CallReply::Bytes>(&reply.value)) {
    script +=
        "(b=>Uint8Array.fromBase64?Uint8Array.fromBase64(b).buffer:"
        "Uint8Array.from(atob(b),c=>c.charCodeAt(0)).buffer)(\"";
    script += base64_encode(bytes->data);
    script += "\")";
  } else {
    append_value(script, to_json(std::get<CallReply::Failure>(reply.value).value));
  }
  script += ')';
  return script;
}

std::string console_error_script(std::string_view text) {
  return "console.error(" + to_json(json::string(text)) + ")";
}

}  // namespace casement::ipc
