#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "casement/arguments.hpp"

namespace casement {
namespace {

CommandCall call_with(std::string_view body) {
  CommandCall call;
  call.body = boost::json::parse(body);
  return call;
}

template <typename T>
std::string outcome(const CommandCall& call, std::string_view key) {
  const auto read = read_argument<T>(call, "greet", key);
  return read ? "ok" : read.error().message;
}

const std::string prefix = "invalid args `name` for command `greet`: ";

TEST(Arguments, AStringIsReadOrItsFailureNamesWhatWasFound) {
  struct Case {
    const char* body;
    std::string expected;
  } cases[] = {
      {R"({"name":"Ada","extra":1})", "ok"},
      {R"({"name":""})", "ok"},
      {R"({})", prefix + "command greet missing required key name"},
      {R"(["Ada"])", prefix + "command greet missing required key name"},
      {R"("name")", prefix + "command greet missing required key name"},
      {R"({"Name":"Ada"})", prefix + "command greet missing required key name"},
      {R"({"name":null})", prefix + "invalid type: null, expected a string"},
      {R"({"name":true})", prefix + "invalid type: boolean `true`, expected a string"},
      {R"({"name":42})", prefix + "invalid type: integer `42`, expected a string"},
      {R"({"name":-3})", prefix + "invalid type: integer `-3`, expected a string"},
      {R"({"name":1.5})", prefix + "invalid type: floating point `1.5`, expected a string"},
      {R"({"name":0.1})", prefix + "invalid type: floating point `0.1`, expected a string"},
      {R"({"name":18446744073709551615})",
       prefix + "invalid type: integer `18446744073709551615`, expected a string"},
      {R"({"name":["a"]})", prefix + "invalid type: sequence, expected a string"},
      {R"({"name":{"a":1}})", prefix + "invalid type: map, expected a string"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome<std::string>(call_with(c.body), "name"), c.expected) << c.body;

  CommandCall bytes;
  bytes.body = std::vector<std::uint8_t>{1, 2};
  EXPECT_EQ(outcome<std::string>(bytes, "name"),
            prefix +
                "command greet expected a value for key name but the IPC call used a bytes "
                "payload");
}

TEST(Arguments, OptionalAndListArgumentsReadAsTheirKindsDo) {
  const auto with =
      read_argument<std::optional<std::string>>(call_with(R"({"with":null})"), "open_url", "with");
  ASSERT_TRUE(with);
  EXPECT_FALSE(*with);
  EXPECT_FALSE(*read_argument<std::optional<std::string>>(call_with("{}"), "open_url", "with"));
  EXPECT_EQ(**read_argument<std::optional<std::string>>(call_with(R"({"with":"firefox"})"),
                                                        "open_url", "with"),
            "firefox");
  EXPECT_EQ(
      read_argument<std::optional<std::string>>(call_with(R"({"with":1})"), "open_url", "with")
          .error()
          .message,
      "invalid args `with` for command `open_url`: invalid type: integer `1`, expected a string");

  EXPECT_EQ(*read_argument<std::vector<std::string>>(call_with(R"({"paths":["/a","/b"]})"),
                                                     "reveal_item_in_dir", "paths"),
            (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(read_argument<std::vector<std::string>>(call_with(R"({"paths":"/a"})"),
                                                    "reveal_item_in_dir", "paths")
                .error()
                .message,
            "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"/a\", "
            "expected a sequence");
  EXPECT_EQ(read_argument<std::vector<std::string>>(call_with(R"({"paths":["/a",2]})"),
                                                    "reveal_item_in_dir", "paths")
                .error()
                .message,
            "invalid args `paths` for command `reveal_item_in_dir`: invalid type: integer `2`, "
            "expected a string");
}

TEST(Arguments, NumbersAreReadWithinTheirRange) {
  const auto u32 = [](const char* body) {
    auto read = read_argument<std::uint32_t>(call_with(body), "listen", "handler");
    return read ? std::to_string(*read) : read.error().message;
  };
  const std::string prefix = "invalid args `handler` for command `listen`: ";
  EXPECT_EQ(u32(R"({"handler":0})"), "0");
  EXPECT_EQ(u32(R"({"handler":4294967295})"), "4294967295");
  EXPECT_EQ(u32(R"({"handler":4294967296})"),
            prefix + "invalid value: integer `4294967296`, expected an unsigned 32-bit integer");
  EXPECT_EQ(u32(R"({"handler":-1})"),
            prefix + "invalid value: integer `-1`, expected an unsigned 32-bit integer");
  EXPECT_EQ(u32(R"({"handler":1.0})"),
            prefix + "invalid type: floating point `1`, expected an unsigned 32-bit integer");
  EXPECT_EQ(*read_argument<double>(call_with(R"({"x":-2})"), "monitor_from_point", "x"), -2.0);
  EXPECT_EQ(
      read_argument<double>(call_with(R"({"x":"1"})"), "monitor_from_point", "x").error().message,
      "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", "
      "expected a number");
}

}  // namespace
}  // namespace casement
