/*
 * Checks the two forms in which a page's call arrives, a scheme request with headers and a single
 * JSON script message, and the replies that go back. Small helpers build a complete request, which
 * tests then alter, and turn either kind of body into one comparable string. Further tests cover
 * the JSON reader and writer, base64 and the assembly of the page scripts. Every test builds its
 * own input, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>

#include <optional>
#include "core/base64.hpp"
#include "core/bridge/names.hpp"
#include "core/bridge/page_scripts.hpp"
#include "core/bridge/transport.hpp"
#include "core/json_text.hpp"

namespace casement {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A complete set of headers for tests to alter. The lower-case casement-error shows that names are
// matched in any case, and its value is the largest 32-bit number. An empty content_type leaves
// the header out instead of sending it empty.
Headers bridge_headers(std::string content_type = "application/json") {
  Headers h = {{"Casement-Callback", "1"},
               {"casement-error", "4294967295"},
               {"Casement-Invoke-Key", "key"},
               {"Origin", "casement://localhost"},
               {"X-Extra", "yes"}};
  if (!content_type.empty()) h.emplace_back("Content-Type", content_type);
  return h;
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Takes the path still percent-encoded and passes it both within the full address and on its own.
Result<CommandCall> read_request(std::string path, Headers headers,
                                 std::vector<std::uint8_t> body) {
  return bridge::read_scheme_request(
      {"ipc://localhost" + path, path, std::move(headers), std::move(body)});
}

// The "bytes:" prefix keeps a raw body apart from parsed JSON with the same text: {"a":1} as bytes
// reads bytes:{"a":1}.
std::string body_text(const CallBody& body) {
  if (auto* v = std::get_if<boost::json::value>(&body)) return boost::json::serialize(*v);
  const auto& b = std::get<std::vector<std::uint8_t>>(body);
  return "bytes:" + std::string(b.begin(), b.end());
}

TEST(SchemeRequest, BecomesACall) {
  auto call = read_request("/plugin%3Aopener%7Copen_url", bridge_headers(),
                           bytes(R"({"url":"https://x"})"));
  ASSERT_TRUE(call) << call.error().message;
  // The leading slash is dropped and the rest decoded: %3A becomes the colon and %7C the bar.
  EXPECT_EQ(call->command, "plugin:opener|open_url");
  EXPECT_EQ(call->callback, 1u);
  EXPECT_EQ(call->error, 4294967295u);
  EXPECT_EQ(call->invoke_key, "key");
  EXPECT_EQ(call->page.buffer(), "casement://localhost");
  EXPECT_EQ(body_text(call->body), R"({"url":"https://x"})");
  EXPECT_EQ(call->headers.count("X-Extra"), 1u);
  // The invoke key moves into its own field and must not remain among the headers handed on with
  // the call, while an unrelated header such as X-Extra does remain.
  EXPECT_EQ(call->headers.count("Casement-Invoke-Key"), 0u);
}

struct BodyRow {
  std::string content_type;
  std::string body;
  std::string expected;
};

class SchemeBody : public testing::TestWithParam<BodyRow> {};

TEST_P(SchemeBody, IsReadByContentType) {
  auto call = read_request("/x", bridge_headers(GetParam().content_type), bytes(GetParam().body));
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(body_text(call->body), GetParam().expected);
}

// application/json is parsed, with or without a charset after it, and an empty body then counts as
// {}. With no Content-Type or another type the bytes stay as they are, even when they look like
// JSON.
INSTANTIATE_TEST_SUITE_P(Bodies, SchemeBody,
                         testing::Values(BodyRow{"application/json", "", "{}"},
                                         BodyRow{"application/json; charset=utf-8", "[1]", "[1]"},
                                         BodyRow{"", R"({"a":1})", R"(bytes:{"a":1})"},
                                         BodyRow{"application/octet-stream", "\x01\x02",
                                                 "bytes:\x01\x02"},
                                         BodyRow{"text/plain", "hi", "bytes:hi"}));

TEST(SchemeRequest, DecodesTheKeyAsUtf8WithReplacement) {
  // C3 A9 is the UTF-8 form of é, while FF can never occur in UTF-8 and becomes U+FFFD. The call
  // is still accepted.
  auto call = read_request("/gr%C3%A9et%FF", bridge_headers(), {});
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "gr\u00e9et\uFFFD");
}

// One departure from the complete headers: a header left out, a value replaced, or only a bad
// body. An empty set holds two null pointers, so its name has to be tested before it is compared.
struct MalformedRow {
  const char* drop;  // header left out, or nullptr
  std::pair<const char*, const char*> set;
  std::string body;
  std::string error;
};

class MalformedScheme : public testing::TestWithParam<MalformedRow> {};

TEST_P(MalformedScheme, IsRefusedWithADescription) {
  const MalformedRow& row = GetParam();
  Headers headers;
  // Names are compared here with their case, so a row must spell them as bridge_headers does. A
  // row with Casement-Error would change nothing, and the request would be accepted.
  for (auto& [n, v] : bridge_headers())
    if (!row.drop || n != row.drop)
      headers.emplace_back(n, row.set.first && n == row.set.first ? row.set.second : v);
  auto call = read_request("/x", headers, bytes(row.body));
  ASSERT_FALSE(call);
  // Compares only the start of the message, which may go on with details.
  EXPECT_EQ(call.error().message.substr(0, row.error.size()), row.error);
}

// 4294967296 is one more than 32 bits hold, and 1x has a character left over after its number. The
// header rows have an empty body, which reads as {}, so the header is the one thing wrong with
// them.
INSTANTIATE_TEST_SUITE_P(
    Malformed, MalformedScheme,
    testing::Values(
        MalformedRow{"Casement-Invoke-Key", {}, "", "missing Casement-Invoke-Key header"},
        MalformedRow{"Casement-Callback", {}, "", "missing Casement-Callback header"},
        MalformedRow{"casement-error", {}, "", "missing Casement-Error header"},
        MalformedRow{nullptr, {"Casement-Callback", "-1"}, "", "invalid Casement-Callback"},
        MalformedRow{nullptr, {"casement-error", "4294967296"}, "", "invalid Casement-Error"},
        MalformedRow{nullptr, {"Casement-Callback", "1x"}, "", "invalid Casement-Callback"},
        MalformedRow{"Origin", {}, "", "missing Origin header"},
        MalformedRow{nullptr, {"Origin", "null"}, "", "invalid Origin header value"},
        MalformedRow{nullptr, {}, "{oops", "failed to parse JSON body"}));

TEST(SchemeReply, CarriesTheStatusHeaderAndTheCrossOriginHeaders) {
  auto ok = bridge::scheme_reply(CallReply::ok("hi"), "https://a.example");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.header("Content-Type"), "application/json");
  // The body is JSON text, so the string keeps its quotes.
  EXPECT_EQ(std::get<std::string>(ok.body), R"("hi")");
  EXPECT_EQ(*find_header(ok.headers, "Casement-Status"), "ok");
  EXPECT_EQ(*find_header(ok.headers, "Access-Control-Allow-Origin"), "https://a.example");
  // A browser hides a header like Casement-Status from a script of another origin unless the reply
  // exposes it by name.
  EXPECT_EQ(*find_header(ok.headers, "Access-Control-Expose-Headers"), "Casement-Status");

  auto failed = bridge::scheme_reply(CallReply::failure("no"), "casement://localhost");
  // A failure is told from a success by this header, as both bodies are plain JSON.
  EXPECT_EQ(*find_header(failed.headers, "Casement-Status"), "error");
  EXPECT_EQ(std::get<std::string>(failed.body), R"("no")");

  auto raw = bridge::scheme_reply(CallReply::ok_bytes({1, 2}), "casement://localhost");
  EXPECT_EQ(raw.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(raw.body), (std::vector<std::uint8_t>{1, 2}));
}

TEST(ScriptMessage, BecomesACallWithThePageAddress) {
  const auto page = boost::urls::url(*boost::urls::parse_uri("https://host/quenmoor/?q#f"));
  // The message text carries no page address, so the caller supplies it, and it must come through
  // with its query and fragment.
  auto call =
      bridge::read_script_message(R"({"cmd":"greet","callback":7,"error":8,"payload":{"name":"x"},)"
                                  R"("options":{"headers":{"a":"b"}},"__invokeKey":"k"})",
                                  page);
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->command, "greet");
  EXPECT_EQ(call->callback, 7u);
  EXPECT_EQ(call->error, 8u);
  EXPECT_EQ(call->invoke_key, "k");
  EXPECT_EQ(call->page.buffer(), "https://host/quenmoor/?q#f");
  EXPECT_EQ(body_text(call->body), R"({"name":"x"})");
  EXPECT_EQ(call->headers.at("a"), "b");

  // Payload and options may both be missing, and the body is then {}, as for an empty JSON
  // request.
  auto bare =
      bridge::read_script_message(R"({"cmd":"c","callback":1,"error":2,"__invokeKey":"k"})", page);
  ASSERT_TRUE(bare);
  EXPECT_EQ(body_text(bare->body), "{}");

  // __rawPayload marks the string as base64: AQID decodes to the bytes 1, 2, 3.
  auto raw = bridge::read_script_message(
      R"({"cmd":"c","callback":1,"error":2,"payload":"AQID","__rawPayload":true,"__invokeKey":"k"})",
      page);
  ASSERT_TRUE(raw);
  EXPECT_EQ(body_text(raw->body), "bytes:\x01\x02\x03");
}

TEST(ScriptMessage, ThatDoesNotParseIsRefused) {
  const auto page = *boost::urls::parse_absolute_uri("https://host/");
  // In turn: no JSON, no object, no cmd, a negative callback, no key, base64 of a single
  // character, whose six bits cannot make a byte, and a header value that is not a string.
  for (const char* text :
       {"not json", "[]", R"({"callback":1,"error":2,"__invokeKey":"k"})",
        R"({"cmd":"c","callback":-1,"error":2,"__invokeKey":"k"})",
        R"({"cmd":"c","callback":1,"error":2})",
        R"({"cmd":"c","callback":1,"error":2,"payload":"A","__rawPayload":true,"__invokeKey":"k"})",
        R"({"cmd":"c","callback":1,"error":2,"options":{"headers":{"a":1}},"__invokeKey":"k"})"})
    EXPECT_FALSE(bridge::read_script_message(text, page)) << text;
}

TEST(ScriptMessage, AnswersCarryTheReplyForTheChosenCallback) {
  // An answer carries only the id it was given and the data. JSON replies of both outcomes take
  // the same form, so the caller must pass the id of the callback that fits the outcome.
  EXPECT_EQ(bridge::message_answer(5, CallReply::ok(boost::json::value{{"a", 1}})),
            bridge::MessageAnswer(bridge::JsonAnswer{5, R"({"a":1})"}));
  EXPECT_EQ(bridge::message_answer(6, CallReply::failure("Command x not found")),
            bridge::MessageAnswer(bridge::JsonAnswer{6, R"("Command x not found")"}));
  EXPECT_EQ(bridge::message_answer(7, CallReply::ok_bytes({1, 2, 3})),
            bridge::MessageAnswer(bridge::BytesAnswer{7, {1, 2, 3}}));
}

// nested(2) gives [[0]], so depth is the number of arrays around the zero.
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + "0" +
         std::string(static_cast<std::size_t>(depth), ']');
}

// What a page's JSON.stringify can write is read; what it cannot is refused with a clear text.
TEST(JsonText, ReadsWhatAPageWrites) {
  struct Case {
    std::string text;
    std::string expected;  // the value written back, or "error: " and the text
  } cases[] = {
      {nested(32), nested(32)},
      {nested(int(max_json_depth)), nested(int(max_json_depth))},
      {nested(int(max_json_depth) + 1), "error: it nests deeper than 4096 levels"},
      {R"("\ud800")", "\"\xEF\xBF\xBD\""},
      {R"(["a\udfffb", "\ud83d\ude00", "\\ud800"])",
       "[\"a\xEF\xBF\xBD"
       "b\",\"\xF0\x9F\x98\x80\",\"\\\\ud800\"]"},
      {R"({"\ud83dkey":"\ud83d\ud83d\ude00\"\ud800"})",
       "{\"\xEF\xBF\xBDkey\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\\\"\xEF\xBF\xBD\"}"},
      {"[1,", "error: incomplete JSON"},
      // Numbers beyond a double's range are infinities, written as JSON.stringify does.
      {"[1e400,-1e999,1.5e308]", "[null,null,1.5E308]"},
      {R"([0e400,{"a":-0.0e999},0e-400])", R"([0E0,{"a":0E0},0E0])"},
  };
  for (const Case& c : cases) {
    const auto value = read_json(c.text);
    EXPECT_EQ(value ? to_json(*value) : "error: " + value.error().message, c.expected)
        << c.text.substr(0, 60);
  }
  // The NaN-prone zero is found wherever it stands in a longer text, in either case of `e`.
  for (const char* zero : {"0e400", "0E400"}) {
    // The zero starts at offset 4 + pad, so from 4 to 20. Those 17 places in a row cover every
    // alignment to 8 or 16 bytes.
    for (std::size_t pad = 0; pad < 17; ++pad) {
      const auto value = read_json("[\"" + std::string(pad, 'x') + "\"," + zero + "]");
      ASSERT_TRUE(value);
      EXPECT_EQ(to_json(value->as_array().at(1)), "0E0") << zero << " after " << pad;
    }
  }
}

TEST(ScriptMessage, ThatDoesNotParseStillNamesItsFailureCallback) {
  const std::string deep = nested(int(max_json_depth) + 1);
  // The id is found even where the JSON is too deep or cut off, so a refused call can still be
  // answered. Only an error member of the outermost object counts: with 2 there and 3 inside the
  // payload the result is 2, and with the inner one alone there is none. Negative, quoted or
  // larger than 32-bit values give none either.
  struct Case {
    std::string text;
    std::optional<std::uint32_t> expected;
  } cases[] = {
      {R"({"cmd":"c","callback":1,"error":2,"payload":)" + deep + "}", 2},
      {R"({"cmd":"c","callback":1,"error":4294967295,"payload":[1,}")", 4294967295u},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{"error":3}})", 2},
      {R"({"payload":{"error":3},"cmd":"c",)", std::nullopt},
      {R"({"cmd":"c","error":-2})", std::nullopt},
      {R"({"cmd":"c","error":4294967296})", std::nullopt},
      {R"({"cmd":"c","error":"2"})", std::nullopt},
      {R"([{"error":2}])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bridge::failure_callback(c.text), c.expected) << c.text.substr(0, 60);
}

TEST(JsonText, WritesWhatTheReaderReadsBack) {
  const char* texts[] = {R"(null)",
                         R"(true)",
                         R"(-3)",
                         R"(18446744073709551615)",
                         R"(1.5)",
                         R"(1e+300)",
                         R"("quote \" back \\ nl \n tab \t ctl \u0001 bs \b ff \f cr \r")",
                         "\"caf\u00e9 \u2028 ok\"",
                         R"([])",
                         R"({})",
                         R"([1,{"a":[null,"x"]},"y"])",
                         R"({"k\"ey":{"nested":[true,false]}})"};
  // The output is checked against the parsed value and the library's own writer, not against the
  // source text, because a number may be spelled differently once written.
  for (const char* text : texts) {
    const auto value = boost::json::parse(text);
    const std::string written = to_json(value);
    EXPECT_EQ(boost::json::parse(written), value) << text;
    EXPECT_EQ(written, boost::json::serialize(value)) << text;
  }
}

// Long texts are scanned a block at a time: each character that needs escaping, and its nearest
// neighbours that do not, is written correctly at every place within and across blocks.
TEST(JsonText, EscapesEachCharacterWhereverItStands) {
  // Holds the 32 control characters, zero included, then the quote and backslash, which need
  // escaping too. Space and ! border on those, and 80 and ff are negative where char is signed, so
  // a signed comparison with 0x20 would take them for control characters.
  std::string special;
  for (int c = 0; c < 0x20; ++c) special += static_cast<char>(c);
  special += "\"\\ !\x7f\x80\xff";
  for (const char c : special) {
    // Nineteen places make two stretches of eight bytes and three left over, so the character also
    // falls in the tail.
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = c;
      if (at + 9 < text.size()) text[at + 9] = c;  // a second one in the next block
      const boost::json::value value(text);
      EXPECT_EQ(to_json(value), boost::json::serialize(value)) << int(c) << " at " << at;
    }
  }
}

TEST(TextCodec, Base64RoundTripsEveryTailLength) {
  // Base64 works on groups of three bytes, so lengths 0 to 4 take in the empty input, both padded
  // tails, a full group and the start of a second.
  for (std::string text : {"", "a", "ab", "abc", "abcd", "\xff\x00\x10"}) {
    const std::vector<std::uint8_t> data(text.begin(), text.end());
    auto decoded = base64_decode(base64_encode(data));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, data);
  }
  EXPECT_EQ(base64_encode(bytes("Man")), "TWFu");
  // Three characters are no full group of four, and padding may stand only at the end.
  EXPECT_FALSE(base64_decode("TWF"));
  EXPECT_FALSE(base64_decode("T=Fu"));
}

TEST(PageScripts, ComeInInjectionOrderWithEveryNameFilledIn) {
  // The opener script contains a placeholder of its own, so the search for {{ below also shows
  // that scripts passed in by the caller are filled in.
  auto scripts = assemble_page_scripts(
      {"KEY-abcdefghijklmnop", "main", "main", true, {{"opener", "/* {{internals}} */"}}});
  std::vector<std::string> names;
  for (const auto& s : scripts) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"bootstrap", "window_ipc", "transport", "metadata",
                                             "freeze_prototype", "pattern", "ipc_selector", "core",
                                             "event", "opener"}));
  for (const auto& s : scripts) {
    EXPECT_EQ(s.source.find("{{"), std::string::npos) << s.name;
    // The key is written into the transport script alone.
    EXPECT_EQ(s.source.find("KEY-abcdefghijklmnop") != std::string::npos, s.name == "transport")
        << s.name;
  }
  // The list above is nine built-in scripts and opener. With the flag false one built-in is left
  // out, and with no script passed in that makes 8.
  EXPECT_EQ(assemble_page_scripts({"k", "main", "main", false, {}}).size(), 8u);
}

}  // namespace
}  // namespace casement
