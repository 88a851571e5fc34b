#pragma once

#include <string_view>
#include <vector>

#include <boost/url/url_view.hpp>

#include "casement/access.hpp"

namespace casement {

// Where a call comes from, as the access rules see it.
struct CallOrigin {
  OriginKind kind = OriginKind::remote;
  boost::urls::url_view address;  // the page's address; matched by remote grants
};

// The grants of `rules` that let command `key` through for a page at `origin` shown in window
// `window` and web view `webview`; none when the key is denied or no grant matches. They point
// into `rules`.
std::vector<const CommandGrant*> resolve_access(const AccessRules& rules, std::string_view key,
                                                const CallOrigin& origin, std::string_view window,
                                                std::string_view webview);

}  // namespace casement
