/*
 * Looks up headers and gives a response body as bytes, whichever form it is stored in. The
 * pointers, views and spans returned borrow from their source, which has to outlive them
 * unchanged.
 */
#include "core/scheme.hpp"

#include "core/ascii.hpp"

namespace casement {
// Of several headers with one name the first is returned.
const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (ascii_iequals(n, name)) return &v;
  return nullptr;
}

std::optional<std::string_view> SchemeResponse::header(std::string_view name) const {
  if (const std::string* value = find_header(headers, name)) return *value;
  return std::nullopt;
}

std::span<const std::uint8_t> SchemeResponse::body_bytes() const {
  return std::visit(
      [](const auto& b) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.data()),
                                             b.size());
      },
      body);
}

}  // namespace casement
