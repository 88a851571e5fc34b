#include "core/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include <boost/json/error.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/ascii.hpp"

namespace casement {
namespace {

// Tests on eight bytes at once, for scanning large texts. Each tells exactly whether any byte
// matches, though not which.
constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
constexpr bool has_byte(std::uint64_t block, unsigned char c) {
  const std::uint64_t v = block ^ (ones * c);
  return ((v - ones) & ~v & highs) != 0;
}
constexpr bool has_byte_below(std::uint64_t block, unsigned char n) {
  return ((block - ones * n) & ~block & highs) != 0;
}
std::uint64_t load_block(const char* at) {
  std::uint64_t block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

// Whether any of the eight bytes of `block` must be escaped in a JSON string: a control
// character, a quote or a backslash.
constexpr bool needs_escape(std::uint64_t block) {
  return has_byte_below(block, 0x20) || has_byte(block, '"') || has_byte(block, '\\');
}

// Where the first character at or after `from` that needs escaping is, or text.size(). Most of
// a large text needs none, and it is passed over eight bytes at a time.
std::size_t next_escape(std::string_view text, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8)
    if (needs_escape(load_block(text.data() + i))) break;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\') return i;
  }
  return i;
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  // A large text leaves room after it, so that the brackets closing around it do not make the
  // whole text move again.
  const std::size_t needed = out.size() + text.size() + 2;
  const std::size_t room = text.size() < 4096 ? 0 : 256;
  if (needed > out.capacity()) out.reserve(std::max(needed + room, out.capacity() * 2));
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

}  // namespace

void append_json(std::string& out, const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      out += "null";
      break;
    case boost::json::kind::bool_:
      out += value.get_bool() ? "true" : "false";
      break;
    case boost::json::kind::int64:
      append_integer(out, value.get_int64());
      break;
    case boost::json::kind::uint64:
      append_integer(out, value.get_uint64());
      break;
    // The reader's own writer gives doubles their shortest form that reads back the same. A
    // number too large for a double reads as an infinity, which JSON cannot write: it becomes
    // null, as a page's JSON.stringify writes it.
    case boost::json::kind::double_:
      if (std::isfinite(value.get_double()))
        out += boost::json::serialize(value);
      else
        out += "null";
      break;
    case boost::json::kind::string:
      append_string(out, value.get_string());
      break;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value.get_array()) {
        if (!first) out += ',';
        first = false;
        append_json(out, item);
      }
      out += ']';
      break;
    }
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.get_object()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_json(out, item);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace casement

namespace casement {
namespace {

// The UTF-16 unit of the escape "\uXXXX" starting at `at`, if there is one.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `text` with every escaped surrogate that has no partner written as an escaped U+FFFD.
std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      const auto unit = escaped_unit(text, i);
      if (!unit) {
        // Any other escape: copy it whole, so that an escaped quote does not end the string.
        out.append(text.substr(i, 2));
        ++i;
        continue;
      }
      const auto next = is_high(*unit) ? escaped_unit(text, i + 6) : std::nullopt;
      if (next && is_low(*next)) {
        out.append(text.substr(i, 12));
        i += 11;
      } else {
        out.append(is_high(*unit) || is_low(*unit) ? "\\ufffd" : text.substr(i, 6));
        i += 5;
      }
      continue;
    }
    out += c;
  }
  return out;
}

// The reader reads a zero with an exponent beyond a double's range ("0e400") as NaN, which no
// JSON number is: such a value is that zero.
void zero_nans(boost::json::value& value) {
  if (value.is_double() && std::isnan(value.get_double())) {
    value = 0.0;
  } else if (auto* items = value.if_array()) {
    for (auto& item : *items) zero_nans(item);
  } else if (auto* members = value.if_object()) {
    for (auto& member : *members) zero_nans(member.value());
  }
}

// Only a number written with an exponent can read as NaN: a digit right before an `e`. Most
// texts have none, and their parsed values need no walk. Blocks without an `e` are passed over.
bool may_hold_nan(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (i % 8 == 0 && i + 8 <= text.size()) {
      const std::uint64_t lowered = load_block(text.data() + i) | (ones * 0x20);
      if (!has_byte(lowered, 'e')) {
        i += 7;
        continue;
      }
    }
    if ((text[i] == 'e' || text[i] == 'E') && text[i - 1] >= '0' && text[i - 1] <= '9') return true;
  }
  return false;
}

boost::json::value parse(std::string_view text, boost::system::error_code& ec) {
  boost::json::parse_options options;
  options.max_depth = max_json_depth;
  return boost::json::parse(text, ec, {}, options);
}

}  // namespace

Result<boost::json::value> read_json(std::string_view text) {
  boost::system::error_code ec;
  boost::json::value value = parse(text, ec);
  // The reader refuses a lone surrogate in several ways, depending on what follows it.
  if (ec && ec != boost::json::error::too_deep) {
    std::string repaired = replace_lone_surrogates(text);
    if (repaired != text) {
      ec = {};
      value = parse(repaired, ec);
    }
  }
  if (ec == boost::json::error::too_deep)
    return Error{"it nests deeper than " + std::to_string(max_json_depth) + " levels"};
  if (ec) return Error{ec.message()};
  if (may_hold_nan(text)) zero_nans(value);
  return value;
}

}  // namespace casement
