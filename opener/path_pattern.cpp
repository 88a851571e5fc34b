#include "path_pattern.hpp"

#include <fnmatch.h>

#include <cwchar>
#include <optional>
#include <vector>

#include <casement/glob.hpp>

namespace opener {
namespace {

// The length of the character at text[i] in the current locale; nothing when no valid
// character starts there.
std::optional<std::size_t> character_length(std::string_view text, std::size_t i) {
  std::mbstate_t state{};
  const std::size_t length = std::mbrlen(text.data() + i, text.size() - i, &state);
  if (length > text.size() - i) return std::nullopt;
  return length == 0 ? 1 : length;
}

// Whether all of `text` reads as characters in the current locale. The C library's matcher
// reads the pattern and the text as characters only when both do; else it matches bytes.
bool readable(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto length = character_length(text, i);
    if (!length) return false;
    i += *length;
  }
  return true;
}

// The units matching steps over: characters, or bytes when the matcher would match bytes.
std::size_t unit_length(std::string_view text, std::size_t i, bool bytes) {
  return bytes ? 1 : character_length(text, i).value_or(1);
}

std::vector<std::string_view> characters(std::string_view text, bool bytes) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size(); i += out.back().size())
    out.push_back(text.substr(i, unit_length(text, i, bytes)));
  return out;
}

struct Token {
  enum class Kind { literal, one, run, set } kind;
  std::string_view text;  // the character, or the whole bracket class
  bool starts_component;  // first in the pattern, or right after a literal "/"
};

// Where the bracket class opening at pattern[open] ends (its "]"). The pattern has passed the
// glob syntax check, so the class is closed; the grammar is the matcher's.
std::size_t class_end(std::string_view pattern, std::size_t open) {
  std::size_t i = open + 1;
  if (pattern[i] == '!' || pattern[i] == '^') ++i;
  if (pattern[i] == ']') ++i;
  while (pattern[i] != ']') {
    if (pattern[i] == '\\')
      i += 2;
    else if (pattern.substr(i, 2) == "[:")
      i = pattern.find(":]", i + 2) + 2;
    else
      ++i;
  }
  return i;
}

std::vector<Token> tokens(std::string_view pattern, bool bytes) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < pattern.size();) {
    const bool starts =
        out.empty() || (out.back().kind == Token::Kind::literal && out.back().text == "/");
    std::size_t next = i + 1;
    Token::Kind kind = Token::Kind::literal;
    std::size_t from = i;
    switch (pattern[i]) {
      case '*':
        kind = Token::Kind::run;
        break;
      case '?':
        kind = Token::Kind::one;
        break;
      case '[':
        kind = Token::Kind::set;
        next = class_end(pattern, i) + 1;
        break;
      case '\\':
        from = i + 1;
        next = from + unit_length(pattern, from, bytes);
        break;
      default:
        next = i + unit_length(pattern, i, bytes);
    }
    out.push_back({kind, pattern.substr(from, next - from), starts});
    i = next;
  }
  return out;
}

// Whether `pattern` matches the units `chars` of a path.
bool match_units(const std::vector<Token>& pattern, const std::vector<std::string_view>& chars,
                 bool literal_leading_dot) {
  const std::size_t n = chars.size();
  // A hidden name's dot, which only a literal dot beginning a pattern component may match.
  std::vector<bool> hidden(n);
  for (std::size_t j = 0; j < n; ++j)
    hidden[j] = literal_leading_dot && chars[j] == "." && (j == 0 || chars[j - 1] == "/");

  const auto one = [&](const Token& token, std::size_t j) {
    switch (token.kind) {
      case Token::Kind::literal:
        return token.text == chars[j] && (!hidden[j] || token.starts_component);
      case Token::Kind::one:
        return !hidden[j];
      case Token::Kind::set:
        return !hidden[j] &&
               fnmatch(std::string(token.text).c_str(), std::string(chars[j]).c_str(), 0) == 0;
      case Token::Kind::run:
        break;
    }
    return false;
  };

  // rest[j]: whether the tokens after the current one match chars[j..]; filled from the end.
  std::vector<char> rest(n + 1, 0), here(n + 1, 0);
  rest[n] = 1;
  for (auto token = pattern.rbegin(); token != pattern.rend(); ++token) {
    if (token->kind == Token::Kind::run) {
      here[n] = rest[n];
      for (std::size_t j = n; j-- > 0;) here[j] = rest[j] || (!hidden[j] && here[j + 1]);
    } else {
      here[n] = 0;
      for (std::size_t j = 0; j < n; ++j) here[j] = one(*token, j) && rest[j + 1];
    }
    rest.swap(here);
  }
  return rest[0] != 0;
}

}  // namespace

casement::Result<PathPattern> PathPattern::compile(std::string_view pattern) {
  if (auto glob = casement::GlobPattern::compile(pattern); !glob) return glob.error();
  if (!pattern.starts_with('/'))
    return casement::Error{"path pattern `" + std::string(pattern) + "` is not absolute"};
  return PathPattern(std::string(pattern));
}

// As the C library's matcher does in a multibyte locale: a match of the characters when both
// the pattern and the path read as characters, else (or failing that) a match of the bytes.
bool PathPattern::matches(std::string_view path, bool literal_leading_dot) const {
  if (path.find('\0') != std::string_view::npos) return false;
  if (readable(m_pattern) && readable(path) &&
      match_units(tokens(m_pattern, false), characters(path, false), literal_leading_dot))
    return true;
  return match_units(tokens(m_pattern, true), characters(path, true), literal_leading_dot);
}

}  // namespace opener
