#pragma once

#include <string>
#include <string_view>

#include <casement/result.hpp>

namespace opener {

// A glob pattern over absolute file paths, with the address patterns' syntax: `?` one
// character, `*` any run (crossing "/"), bracket classes, "\" escapes; whole text,
// case-sensitive. With a literal leading dot required, a "." that begins a path component
// (a hidden file or folder) is matched only by a "." that begins a component of the pattern,
// never by `*`, `?` or a class.
class PathPattern {
 public:
  // A pattern must be valid glob syntax and absolute (start with "/"), so that no pattern
  // silently matches nothing because it was meant relative to somewhere.
  static casement::Result<PathPattern> compile(std::string_view pattern);

  bool matches(std::string_view path, bool literal_leading_dot) const;
  const std::string& text() const { return m_pattern; }

 private:
  explicit PathPattern(std::string pattern) : m_pattern(std::move(pattern)) {}
  std::string m_pattern;
};

}  // namespace opener
