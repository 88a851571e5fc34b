#pragma once

#include <string_view>

namespace casement {

// The version of the Casement shell library itself (SemVer), whatever application it runs.
inline constexpr std::string_view version = "1.0.0";

}  // namespace casement
