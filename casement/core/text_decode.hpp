#pragma once

#include <string>
#include <string_view>

namespace casement {

// Decodes every "%XX" with two hexadecimal digits; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

// `bytes` as valid UTF-8: each maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace casement
