/*
 * Gives a window's address as text: built-in paths are joined to app_origin by exactly one added
 * slash when theirs is missing.
 */
#include "core/origin.hpp"

namespace casement {

std::string address_text(const WindowUrl& url) {
  if (const auto* path = std::get_if<AppPath>(&url)) {
    std::string text(app_origin);
    if (!path->path.starts_with('/')) text += '/';
    return text + path->path;
  }
  return std::string(std::get<boost::urls::url>(url).buffer());
}

}  // namespace casement
