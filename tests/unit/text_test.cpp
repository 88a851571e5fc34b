/*
 * Feeds byte strings to percent_decode, utf8_lossy and percent_decode_text and compares the exact
 * bytes that come out. The first may yield any bytes, the second makes any bytes valid UTF-8, and
 * the third gives the result of both steps.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "core/percent_decode.hpp"
#include "core/utf8.hpp"

namespace casement {
namespace {

using namespace std::string_view_literals;

TEST(PercentDecode, DecodesHexPairsAndKeepsAnyOtherPercent) {
  // The sv suffix keeps the zero byte, where a plain literal would end before it. In %%41 the
  // first percent has no hex pair and stays, then %41 gives A. %252F is decoded once only, to %2F.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"assets%2Fjavascript.svg", "assets/javascript.svg"},
      {"caf%c3%A9", "caf\xC3\xA9"},
      {"a%20b+c", "a b+c"},
      {"%00", "\0"sv},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},
      {"%252F", "%2F"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(Utf8Lossy, KeepsValidTextAndReplacesEachMaximalBadSequenceOnce) {
  const std::string_view r = "\xEF\xBF\xBD";
  // A cut-off but so far valid start, F0 9F 98, becomes one replacement. E0 80 80 becomes three,
  // since 80 cannot follow E0 and each byte is bad alone.
  const std::pair<std::string_view, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE4\xBD\xA0 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE4\xBD\xA0 \xF0\x9F\x98\x80"},
      {"\xFF", std::string(r)},
      {"a\x80z", "a" + std::string(r) + "z"},
      {"\xE4\xBD", std::string(r)},
      {"\xF0\x9F\x98"
       "A",
       std::string(r) + "A"},
      {"\xC0\x80", std::string(r) + std::string(r)},
      {"\xE0\x80\x80", std::string(r) + std::string(r) + std::string(r)},
      {"\xED\xA0\x80", std::string(r) + std::string(r) + std::string(r)},
      {"\xF4\x90\x80\x80", std::string(r) + std::string(r) + std::string(r) + std::string(r)},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"\xC3\xC3\xA9", std::string(r) + "\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out) << in;
}

// Whether the decoded bytes are ASCII or not, the text is the lossy UTF-8 of the decoding.
TEST(PercentDecodeText, IsTheValidTextOfTheDecodedBytes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "/index.html"},
      {"plugin%3Abench%7Cecho", "plugin:bench|echo"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      {"%E4%BD", "\xEF\xBF\xBD"},
      {"\x80", "\xEF\xBF\xBD"},
      {"100%", "100%"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_text(in), out) << in;
}

}  // namespace
}  // namespace casement
