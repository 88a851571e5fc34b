/*
 * Builds the addresses that pages load from and decides whether a page's address counts as local.
 * The base that `frontend_base` returns is what `is_local_page` compares against, next to the
 * application's own origin and the custom schemes.
 */
#include "core/bridge/origin.hpp"

#include <boost/url/parse.hpp>

#include "core/ascii.hpp"

namespace casement {
std::string address_text(const WindowUrl& url) {
  if (const auto* path = std::get_if<AppPath>(&url)) {
    std::string text(app_origin);
    if (!path->path.starts_with('/')) text += '/';
    return text + path->path;
  }
  return std::string(std::get<boost::urls::url>(url).buffer());
}

boost::urls::url frontend_base(const BuildSettings& build) {
  // A folder such as "../src" is no absolute address, so its pages come from our own origin.
  if (auto parsed = boost::urls::parse_absolute_uri(build.frontend_dir);
      parsed && parsed->has_authority() && !parsed->host().empty())
    return boost::urls::url(*parsed);
  return boost::urls::url(*boost::urls::parse_absolute_uri(app_origin));
}

bool is_local_page(boost::urls::url_view page, boost::urls::url_view base,
                   std::span<const std::string_view> custom_schemes) {
  const std::string host = page.host();
  if (ascii_iequals(page.scheme(), app_scheme) && ascii_iequals(host, "localhost")) return true;
  // Ports are compared as written: an address with an explicit ":80" does not match a base that
  // leaves the port out.
  if (ascii_iequals(page.scheme(), base.scheme()) && ascii_iequals(host, base.host()) &&
      page.port() == base.port())
    return true;
  // For a registered scheme the host and port play no part.
  return std::ranges::any_of(custom_schemes,
                             [&](std::string_view s) { return ascii_iequals(page.scheme(), s); });
}

}  // namespace casement
