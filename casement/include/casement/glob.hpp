#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "casement/result.hpp"

namespace casement {

// A shell glob pattern: `?` one character, `*` any run of characters (crossing "/"),
// bracket classes negated by a leading "!". Matches the whole text, case-sensitively.
class GlobPattern {
 public:
  // Checks the pattern's syntax (escape at the end, unclosed class) before accepting it.
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return m_pattern; }

 private:
  explicit GlobPattern(std::string pattern) : m_pattern(std::move(pattern)) {}
  std::string m_pattern;
};

}  // namespace casement
