// A script message: the first line is the address of the page that posted it, the rest is the
// message text.
//
// Properties: every message is answered exactly once (none only for a wrong invoke key); one
// that does not parse through its failure callback when it names one, else on the console; a
// call the rules refuse gets the ACL text through its failure callback; an answer's value is JSON
// text; an echoed value comes back equal.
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

// The callback id and the value of an answer that runs a callback.
struct Callback {
  std::uint32_t id = 0;
  boost::json::value value;  // null for bytes
  bool bytes = false;
};

Callback read_callback(const bridge::MessageAnswer& answer) {
  check(!std::holds_alternative<bridge::ConsoleError>(answer), "an answer runs a callback");
  Callback out;
  if (const auto* bytes = std::get_if<bridge::BytesAnswer>(&answer)) {
    out.id = bytes->id;
    out.bytes = true;
    return out;
  }
  const auto& json = std::get<bridge::JsonAnswer>(answer);
  out.id = json.id;
  auto value = read_json(json.text);
  check(value.has_value(), "a callback's value is JSON text");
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
  std::vector<bridge::MessageAnswer> answers;
  bridge::exchange_script_message(
      {text, page_url}, bridge.route(),
      [&](bridge::MessageAnswer answer) { answers.push_back(std::move(answer)); });
  bridge.settle();

  if (!call) {
    check(answers.size() == 1, "a message that does not parse is answered once");
    const std::string why = "invalid IPC message: " + call.error().message;
    if (const auto id = bridge::failure_callback(text)) {
      const Callback answer = read_callback(answers.front());
      check(answer.id == *id && answer.value == boost::json::string(why),
            "a message that names its failure callback hears why it does not parse there");
    } else {
      check(answers.front() == bridge::MessageAnswer(bridge::ConsoleError{why}),
            "a message without a failure callback is reported on the console");
    }
    return 0;
  }
  if (call->invoke_key != fuzzing::invoke_key) {
    check(answers.empty(), "a call with a wrong invoke key is dropped");
    return 0;
  }
  check(answers.size() == 1, "a call is answered exactly once");
  const Callback answer = read_callback(answers.front());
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
