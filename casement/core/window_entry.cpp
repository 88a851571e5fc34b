/*
 * Sorts a window's address into an application path or a parsed URL by whether it opens with a
 * scheme. "index.html" and "a/b:c" become paths, which cannot fail here; "localhost:8080" counts
 * as having a scheme and goes to the parser.
 */
#include "casement/window_entry.hpp"

#include <boost/url/parse.hpp>

namespace casement {
namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), followed by ":".
bool starts_with_scheme(std::string_view text) {
  if (text.empty() || !is_alpha(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return true;
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

Result<WindowUrl> parse_window_url(std::string_view text) {
  if (!starts_with_scheme(text)) return WindowUrl{AppPath{std::string(text)}};
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed)
    return Error{"invalid window address `" + std::string(text) + "`: " + parsed.error().message()};
  // The parse result only views `text`; the url made from it owns its characters.
  return WindowUrl{boost::urls::url(*parsed)};
}

}  // namespace casement
