#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/backend.hpp"

namespace casement {

// The address of the built-in page `page` ("/offline.html") at the application's own origin.
std::string load_failed_page_address(std::string_view page);

// The address shown in place of `failure`: `page_address` with the failed address, the reason
// and the code (when there is one) as the query parameters "address", "reason" and "code".
// Nothing when the failure is the page's own: a page that cannot load is not shown again and
// again.
std::optional<std::string> load_failed_address(std::string_view page_address,
                                               const LoadFailure& failure);

}  // namespace casement
