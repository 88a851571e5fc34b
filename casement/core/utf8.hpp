#pragma once

#include <string>
#include <string_view>

namespace casement {

// `bytes` as valid UTF-8: each maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace casement
