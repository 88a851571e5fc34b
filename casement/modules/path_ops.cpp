/*
 * Computes its results from the path text alone, with no shared state. normalize() is the core:
 * join() glues parts together and hands them to it, and resolve() picks the parts that count and
 * calls join(). dirname(), basename() and extname() cut the text without normalizing, so "a/.."
 * has the base name "..".
 */
#include "path_ops.hpp"

#include <iterator>

namespace casement::modules::path_ops {
namespace {

// Stops at one character, so "///" becomes "/" and an empty path stays empty.
std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  const bool trailing = !path.empty() && path.back() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A kept ".." cannot be cancelled by another: "a/../../b" drops "a", keeps one ".." and
      // gives "../b".
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  if (kept.empty()) return absolute ? "/" : trailing ? "./" : ".";
  std::string out;
  for (const std::string_view part : kept) {
    if (absolute || !out.empty()) out += '/';
    out += part;
  }
  if (trailing) out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    // Without the skip, an empty last part would add a trailing slash: "a" and "" would give "a/".
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined.empty() ? "." : normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  // The parts that count, from the last absolute one on.
  auto first = parts.end();
  while (first != parts.begin() && !is_absolute(*std::prev(first))) --first;
  std::vector<std::string> used;
  // Reaching the beginning means no part is absolute; otherwise `first` is one past the absolute
  // part. For "a", "/b", "c" the step back lands on "/b", giving "/b/c".
  if (first == parts.begin())
    used.emplace_back(cwd);
  else
    --first;
  used.insert(used.end(), first, parts.end());
  std::string path = join(used);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = trim_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Trims again for a run inside the path, so "a//b" gives "a"; an empty parent means the slash
  // was the leading one.
  const std::string_view parent = trim_trailing_slashes(path.substr(0, slash));
  return parent.empty() ? "/" : std::string(parent);
}

std::string basename(std::string_view path, std::string_view ext) {
  path = trim_trailing_slashes(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext))
    name.remove_suffix(ext.size());
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const std::size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) return "";
  const std::size_t dot = name.rfind('.');
  // For "..x" `first` is 2 and `dot` 1, so there is no extension; for ".a.b" they are 1 and 2,
  // giving ".b".
  if (dot == std::string::npos || dot < first) return "";
  return name.substr(dot);
}

}  // namespace casement::modules::path_ops
