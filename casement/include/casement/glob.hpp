#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "casement/result.hpp"

namespace casement {

/// A shell glob pattern: `?` one character, `*` any run of characters (crossing "/"),
/// bracket classes negated by a leading "!". Matches the whole text, case-sensitively.
class GlobPattern {
 public:
  /// Checks the pattern's syntax before accepting it: a trailing lone backslash, an unclosed
  /// or empty bracket class, an unknown class name or a NUL byte is an error.
  static Result<GlobPattern> compile(std::string_view pattern);

  /// A text containing a NUL byte never matches.
  bool matches(std::string_view text) const;
  /// The pattern as it was compiled.
  const std::string& text() const { return m_pattern; }

 private:
  explicit GlobPattern(std::string pattern) : m_pattern(std::move(pattern)) {}
  std::string m_pattern;
};

}  // namespace casement
