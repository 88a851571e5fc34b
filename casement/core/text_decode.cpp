/*
 * Cleans up text in two independent passes. percent_decode replaces escapes and may yield any
 * byte, including ones that are not valid UTF-8; utf8_lossy copies well-formed sequences and puts
 * a replacement where the rest stood. Neither calls the other and neither reports an error: a
 * malformed escape is kept, a malformed sequence replaced.
 */
#include "core/text_decode.hpp"

namespace casement {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it stands. Decoded
    // bytes are not scanned again: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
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

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += bytes[i++];
      continue;
    }
    // Continuation bytes needed and the range allowed for the first of them, which excludes
    // overlong forms, surrogates and code points above U+10FFFF.
    std::size_t needed = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead == 0xE0) {
      needed = 2, low = 0xA0;
    } else if (lead == 0xED) {
      needed = 2, high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      needed = 2;
    } else if (lead == 0xF0) {
      needed = 3, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      needed = 3;
    } else if (lead == 0xF4) {
      needed = 3, high = 0x8F;
    } else {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t valid = 1;
    while (valid <= needed && i + valid < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + valid]);
      const bool first = valid == 1;
      if (next < (first ? low : 0x80) || next > (first ? high : 0xBF)) break;
      ++valid;
    }
    if (valid > needed) {
      out.append(bytes.substr(i, valid));
    } else {
      out += replacement;
    }
    // Skips only the accepted bytes, so the one that broke the sequence is read again as a lead:
    // E2 82 41 gives one U+FFFD, then "A".
    i += valid;
  }
  return out;
}

}  // namespace casement
