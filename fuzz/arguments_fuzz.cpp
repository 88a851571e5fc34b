// Named-argument reading over a body read from the input, and the JSON reader itself. The first
// line is the argument's key; the rest is the body's JSON text (a body that does not read is
// taken as raw bytes, as the bridge takes a non-JSON request body).
//
// Properties: the JSON reader's value writes back as a text that reads to the same value (see
// written_json.hpp for what "same" allows); every failure names the key and the command; a bytes
// body fails every read; an optional argument is absent exactly when the member is missing or null,
// and otherwise reads as the required one does; the reader of any value gives the member itself;
// numbers read as each numeric type agree; a floating point value is described by a text that reads
// back.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casement/arguments.hpp"
#include "check.hpp"
#include "core/json_text.hpp"
#include "written_json.hpp"

namespace {

using namespace casement;
using fuzzing::check;
namespace json = boost::json;

constexpr std::string_view command = "cmd";

template <typename T>
void read_as(const CommandCall& call, std::string_view key, const json::value* member) {
  const auto required = read_argument<T>(call, command, key);
  const auto optional = read_argument<std::optional<T>>(call, command, key);
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  for (const Error* error :
       {required ? nullptr : &required.error(), optional ? nullptr : &optional.error()})
    if (error) check(error->message.starts_with(prefix), "a failure names the key and command");

  if (!std::holds_alternative<json::value>(call.body)) {
    check(!required && !optional, "a bytes body fails every read");
    check(required.error().message == prefix + "command cmd expected a value for key " +
                                          std::string(key) +
                                          " but the IPC call used a bytes payload",
          "a bytes body's failure says so");
    return;
  }
  if (!member) {
    check(!required && required.error().message ==
                           prefix + "command cmd missing required key " + std::string(key),
          "a missing required argument is named");
    check(optional && !*optional, "a missing optional argument is absent");
    return;
  }
  if (member->is_null()) {
    check(optional && !*optional, "a null optional argument is absent");
    return;
  }
  check(required.has_value() == optional.has_value(),
        "an optional argument reads as the required one");
  if (required)
    check(*optional && **optional == *required, "an optional argument reads the same value");
  else
    check(optional.error().message == required.error().message,
          "an optional argument fails as the required one");
}

void check_round_trip(std::string_view text) {
  const auto value = read_json(text);
  if (!value) return;
  const std::string written = to_json(*value);
  const auto again = read_json(written);
  check(again && fuzzing::reads_back_as(*value, *again), "a value written reads back the same");
}

void check_description(const json::value& value) {
  if (!value.is_double()) return;
  const std::string text = describe_json(value);
  constexpr std::string_view head = "floating point `";
  check(text.starts_with(head) && text.ends_with('`'), "a double is described as one");
  const std::string_view number(text.data() + head.size(), text.size() - head.size() - 1);
  double read = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), read);
  check(ec == std::errc() && end == number.data() + number.size() && read == value.get_double(),
        "a double's description reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string key(input.substr(0, newline));
  const std::string_view text =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  check_round_trip(text);
  CommandCall call;
  if (auto value = read_json(text))
    call.body = std::move(*value);
  else
    call.body = std::vector<std::uint8_t>(text.begin(), text.end());

  const json::value* member = nullptr;
  if (const auto* body = std::get_if<json::value>(&call.body); body && body->is_object())
    member = body->get_object().if_contains(key);
  if (member) check_description(*member);

  read_as<std::string>(call, key, member);
  read_as<bool>(call, key, member);
  read_as<std::uint32_t>(call, key, member);
  read_as<double>(call, key, member);
  read_as<std::vector<std::string>>(call, key, member);
  read_as<json::value>(call, key, member);

  if (!member || member->is_null()) return 0;
  const auto any = read_argument<json::value>(call, command, key);
  check(any && *any == *member, "the reader of any value gives the member itself");
  const auto whole = read_argument<std::uint32_t>(call, command, key);
  const auto number = read_argument<double>(call, command, key);
  if (whole) check(number && *number == *whole, "a whole number reads the same as a double");
  const auto text_value = read_argument<std::string>(call, command, key);
  if (text_value) check(*text_value == member->get_string(), "a text reads as itself");
  const auto list = read_argument<std::vector<std::string>>(call, command, key);
  if (list)
    check(member->is_array() && list->size() == member->get_array().size(),
          "a sequence of texts reads every item");
  return 0;
}
