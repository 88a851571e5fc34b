/*
 * Spells run-time values as C++ source text that evaluates back to the same value, and checks
 * whether a text has the form of a qualified name. `sv_literal` is the base: strings, JSON strings
 * and object keys all pass through it. `json_expr` calls itself for arrays and objects, so nesting
 * in the JSON becomes nesting in the expression.
 */
#include "cpp_text.hpp"

#include <charconv>
#include <cstdint>

namespace manifest_gen {

// The `sv` suffix carries the length, so an embedded zero byte does not cut the text short. Code
// that uses the result needs the standard string_view literals in scope.
std::string sv_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Octal escapes stop after three digits; hex escapes would swallow following digits.
      out += '\\';
      // Three octal digits cover a whole byte: 195 gives 3, 0, 3, written `\303`, and a newline
      // gives `\012`.
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  return out + "\"sv";
}

std::string string_expr(std::string_view text) { return "std::string(" + sv_literal(text) + ")"; }

std::string double_literal(double value) {
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  // `to_chars` writes 800.0 as "800", which would be an integer literal and turn a JSON double
  // into an integer; 100000.0 comes out as "1e+05" and needs nothing added.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string json_expr(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      return "boost::json::value(nullptr)";
    case boost::json::kind::bool_:
      return value.get_bool() ? "boost::json::value(true)" : "boost::json::value(false)";
    case boost::json::kind::int64:
      // Naming the type keeps the number's JSON kind, whichever type the bare literal would have.
      return "boost::json::value(std::int64_t{" + std::to_string(value.get_int64()) + "})";
    case boost::json::kind::uint64:
      return "boost::json::value(std::uint64_t{" + std::to_string(value.get_uint64()) + "u})";
    case boost::json::kind::double_:
      return "boost::json::value(" + double_literal(value.get_double()) + ")";
    case boost::json::kind::string:
      return "boost::json::value(" + sv_literal(value.get_string()) + ")";
    case boost::json::kind::array: {
      std::string out = "boost::json::value(boost::json::array{";
      const char* separator = "";
      for (const auto& element : value.get_array()) {
        out += separator + json_expr(element);
        separator = ", ";
      }
      return out + "})";
    }
    case boost::json::kind::object: {
      std::string out = "boost::json::value(boost::json::object{";
      const char* separator = "";
      for (const auto& [key, member] : value.get_object()) {
        out += separator;
        out += "{" + sv_literal(key) + ", " + json_expr(member) + "}";
        separator = ", ";
      }
      return out + "})";
    }
  }
  return "boost::json::value(nullptr)";
}

bool is_qualified_identifier(std::string_view text) {
  auto is_start = [](char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  auto is_rest = [&](char c) { return is_start(c) || (c >= '0' && c <= '9'); };
  std::size_t start = 0;
  while (true) {
    auto end = text.find("::", start);
    auto part = text.substr(start, end == std::string_view::npos ? end : end - start);
    // An empty part covers a leading or trailing "::", as in "a::", where the last part starts at
    // the end of the text.
    if (part.empty() || !is_start(part[0])) return false;
    for (char c : part)
      if (!is_rest(c)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 2;
  }
}

}  // namespace manifest_gen
