/*
 * Decodes percent-encoded text in one pass over the bytes; percent_decode_text then repairs the
 * result only if it holds a byte outside ASCII.
 */
#include "core/percent_decode.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "core/utf8.hpp"

namespace casement {
std::string percent_decode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the sign: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the end
    // and "%zz" are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string percent_decode_text(std::string_view text) {
  std::string bytes = percent_decode(text);
  const bool ascii =
      std::ranges::none_of(bytes, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return ascii ? bytes : utf8_lossy(bytes);
}

}  // namespace casement
