// The test of whether a page is local. The first line of the input is the front-end location
// (the build setting the base comes from), the rest the page's address.
//
// Properties: the answer is the same for the address written back and for its normal form;
// the base itself and any address on its scheme, host and port are local; the application's own
// origin and the web view's custom schemes are local whatever the base.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "check.hpp"
#include "core/bridge/origin.hpp"

namespace {

using namespace casement;
using fuzzing::check;

constexpr std::string_view schemes[] = {"casement", "ipc"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  BuildSettings build;
  build.frontend_dir = std::string(input.substr(0, newline));
  const std::string page_text(newline == std::string_view::npos ? "" : input.substr(newline + 1));
  const boost::urls::url base = frontend_base(build);

  check(is_local_page(base, base, {}), "the base is local");
  boost::urls::url elsewhere_on_base = base;
  elsewhere_on_base.set_encoded_path("/other/page.html").set_query("q=1");
  check(is_local_page(elsewhere_on_base, base, {}), "any page on the base's origin is local");

  const auto parsed = boost::urls::parse_absolute_uri(page_text);
  if (!parsed) return 0;
  const bool local = is_local_page(*parsed, base, schemes);

  const auto again = boost::urls::parse_absolute_uri(parsed->buffer());
  check(again && is_local_page(*again, base, schemes) == local,
        "an address written back is judged the same");
  boost::urls::url normal(*parsed);
  normal.normalize();
  check(is_local_page(normal, base, schemes) == local,
        "an address in its normal form is judged the same");

  boost::urls::url own(*parsed);
  own.set_scheme("casement").set_encoded_host("localhost");
  check(is_local_page(own, base, {}), "the application's own origin is local");
  for (std::string_view scheme : schemes) {
    boost::urls::url custom(*parsed);
    custom.set_scheme(scheme);
    check(is_local_page(custom, base, schemes), "a custom scheme of the web view is local");
  }
  return 0;
}
