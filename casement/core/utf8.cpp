/*
 * Rebuilds a byte string as valid UTF-8 in one pass: the lead byte sets how many continuation
 * bytes must follow and the range of the first, then the sequence is copied whole or replaced
 * once.
 */
#include "core/utf8.hpp"

namespace casement {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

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
    // With E0 80 80, the first 80 is below A0, so the sequence stops at its lead and each of the
    // three bytes gives its own U+FFFD.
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
    // Includes the lead byte, so a complete sequence reaches needed + 1; input that ends early,
    // such as E2 82, stays below that and gives one U+FFFD.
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
    i += valid;
  }
  return out;
}

}  // namespace casement
