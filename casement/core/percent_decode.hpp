#pragma once

#include <string>
#include <string_view>

namespace casement {

// Decodes every "%XX" with two hexadecimal digits; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

// The text `text` stands for: percent-decoded, then made valid UTF-8 as utf8_lossy does. Text
// that decodes to ASCII, as nearly every address does, is not copied a second time.
std::string percent_decode_text(std::string_view text);

}  // namespace casement
