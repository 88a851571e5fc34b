#include "core/load_failure.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url.hpp>

#include "casement/window_entry.hpp"
#include "core/bridge/origin.hpp"

namespace casement {
namespace {

// Everything but the unreserved characters escaped, "+" too: a page's URLSearchParams reads a
// bare "+" as a space.
std::string query_param(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + boost::urls::encode(value, boost::urls::unreserved_chars);
}

}  // namespace

std::string load_failed_page_address(std::string_view page) {
  return address_text(AppPath{std::string(page)});
}

std::optional<std::string> load_failed_address(std::string_view page_address,
                                               const LoadFailure& failure) {
  auto page = boost::urls::parse_uri(page_address);
  if (!page) return std::nullopt;
  // The page's own failure, whatever query it was given, or one of a page without a path.
  if (auto failed = boost::urls::parse_uri(failure.address);
      failed && failed->scheme() == page->scheme() &&
      failed->encoded_host() == page->encoded_host() && failed->port() == page->port() &&
      failed->path() == page->path())
    return std::nullopt;
  boost::urls::url address(*page);
  address.remove_query();
  address.remove_fragment();
  std::string query =
      query_param("address", failure.address) + "&" + query_param("reason", failure.reason);
  if (!failure.code.empty()) query += "&" + query_param("code", failure.code);
  address.set_encoded_query(query);
  return std::string(address.buffer());
}

}  // namespace casement
