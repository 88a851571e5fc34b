#pragma once

#include <string>
#include <string_view>

#include "casement/window_entry.hpp"

namespace casement {

// The scheme and origin under which the built-in page files are served.
inline constexpr std::string_view app_scheme = "casement";
inline constexpr std::string_view app_origin = "casement://localhost";

// The address a web view loads for `url`: built-in paths live under the application's origin.
std::string address_text(const WindowUrl& url);

}  // namespace casement
