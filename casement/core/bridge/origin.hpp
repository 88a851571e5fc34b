#pragma once

#include <span>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include "casement/manifest.hpp"
#include "casement/window_entry.hpp"

namespace casement {

// The scheme and origin under which the built-in page files are served.
inline constexpr std::string_view app_scheme = "casement";
inline constexpr std::string_view app_origin = "casement://localhost";

// The address a web view loads for `url`: built-in paths live under the application's origin.
std::string address_text(const WindowUrl& url);

// The address the front end is served from: the front-end location when it is an absolute
// address, else the application's own origin.
boost::urls::url frontend_base(const BuildSettings& build);

// Whether a page at `page` is local: it is on the application's own origin, on the front-end
// base's scheme, host and port, or on one of the custom schemes registered on its web view.
bool is_local_page(boost::urls::url_view page, boost::urls::url_view frontend_base,
                   std::span<const std::string_view> custom_schemes);

}  // namespace casement
