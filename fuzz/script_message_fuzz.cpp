// A script message: the first line is the address of the page that posted it, the rest is the
// message text.
//
// Properties: every message is answered exactly once (none only for a wrong invoke key), in the
// page that posted it; one that does not parse through its failure callback when it names one,
// else on the console; a call the rules refuse gets the ACL text through its failure callback;
// the answer's literal is JSON (or JSON text read by JSON.parse); an echoed value comes back
// equal.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/url/parse.hpp>

#include "bridge_fixture.hpp"
#include "check.hpp"
#include "core/bridge/transport.hpp"
#include "core/json_text.hpp"
#include "written_json.hpp"

namespace {

using namespace casement;
using fuzzing::check;

constexpr std::string_view target = "window.page_1";

// The callback id and the value of a "<target>.runCallback(id,literal)" script.
struct Callback {
  std::uint32_t id = 0;
  boost::json::value value;  // null for bytes
  bool bytes = false;
};

// The bytes literal: base64 text decoded by the page.
constexpr std::string_view bytes_head = "(b=>";

Callback read_callback(std::string_view script) {
  const std::string prefix = std::string(target) + ".runCallback(";
  check(script.starts_with(prefix) && script.ends_with(')'), "an answer runs a callback");
  script.remove_prefix(prefix.size());
  script.remove_suffix(1);
  Callback out;
  const auto [end, ec] = std::from_chars(script.data(), script.data() + script.size(), out.id);
  check(ec == std::errc() && end < script.data() + script.size() && *end == ',',
        "a callback script names its callback");
  std::string_view literal = script.substr(static_cast<std::size_t>(end - script.data()) + 1);
  if (literal.starts_with(bytes_head)) {
    const auto open = literal.rfind("(\"");
    check(open != std::string_view::npos && literal.ends_with("\")"), "bytes travel as text");
    const std::string_view base64 = literal.substr(open + 2, literal.size() - open - 4);
    check(
        base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                 "=") == std::string_view::npos,
        "bytes travel as base64 text");
    out.bytes = true;
    return out;
  }
  // A text naming "__proto__" travels as a string for JSON.parse.
  constexpr std::string_view parse_call = "JSON.parse(";
  std::string inner;
  if (literal.starts_with(parse_call)) {
    check(literal.ends_with(')'), "JSON.parse is closed");
    const auto text =
        read_json(literal.substr(parse_call.size(), literal.size() - parse_call.size() - 1));
    check(text && text->is_string(), "JSON.parse reads a string");
    inner = std::string(text->get_string());
    literal = inner;
  } else {
    check(literal.find("__proto__") == std::string_view::npos,
          "a literal naming __proto__ is read by JSON.parse");
  }
  auto value = read_json(literal);
  check(value.has_value(), "a callback's literal is JSON");
  out.value = std::move(*value);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string page(input.substr(0, newline));
  const std::string text(newline == std::string_view::npos ? "" : input.substr(newline + 1));

  boost::urls::url page_url;
  if (auto parsed = boost::urls::parse_absolute_uri(page)) page_url = *parsed;
  const auto call = bridge::read_script_message(text, page_url);

  fuzzing::Bridge bridge;
  std::vector<std::string> scripts;
  bridge::exchange_script_message(
      {text, page_url, std::string(target)}, bridge.route(),
      [&](std::string script) { scripts.push_back(std::move(script)); });
  bridge.settle();

  if (!call) {
    check(scripts.size() == 1, "a message that does not parse is answered once");
    const std::string why = "invalid IPC message: " + call.error().message;
    if (const auto id = bridge::failure_callback(text)) {
      const Callback answer = read_callback(scripts.front());
      check(answer.id == *id && answer.value == boost::json::string(why),
            "a message that names its failure callback hears why it does not parse there");
    } else {
      check(scripts.front().starts_with("if (" + std::string(target) + ") console.error("),
            "a message without a failure callback is reported on the console");
    }
    return 0;
  }
  if (call->invoke_key != fuzzing::invoke_key) {
    check(scripts.empty(), "a call with a wrong invoke key is dropped");
    return 0;
  }
  check(scripts.size() == 1, "a call is answered exactly once");
  const Callback answer = read_callback(scripts.front());
  check(answer.id == call->callback || answer.id == call->error,
        "an answer runs one of the call's callbacks");
  if (fuzzing::refused_by_rules(call->command, call->page)) {
    check(answer.id == call->error &&
              answer.value == boost::json::string(fuzzing::acl_text(call->command)),
          "a refused call hears the ACL text through its failure callback");
  } else if (call->command == "plugin:test|echo" &&
             std::holds_alternative<boost::json::value>(call->body)) {
    check(answer.id == call->callback && !answer.bytes &&
              fuzzing::reads_back_as(std::get<boost::json::value>(call->body), answer.value),
          "an echoed value comes back equal through the success callback");
  }
  return 0;
}
