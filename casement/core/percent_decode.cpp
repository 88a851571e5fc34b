/*
 * Decodes percent escapes in a single pass, so decoded output is not decoded again: "%2541" gives
 * "%41", not "A".
 */
#include "core/percent_decode.hpp"

#include "core/ascii.hpp"

namespace casement {
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        // The loop's own increment steps over the third character.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace casement
