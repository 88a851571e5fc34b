#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "casement/result.hpp"

namespace casement {

/// A semantic version (SemVer 2.0.0).
struct SemVer {
  std::uint64_t major = 0;     ///< incompatible changes
  std::uint64_t minor = 0;     ///< compatible additions
  std::uint64_t patch = 0;     ///< compatible fixes
  std::string pre_release;     ///< dot-separated identifiers, empty for none
  std::string build_metadata;  ///< dot-separated identifiers, empty for none

  /// Precedence equality: build metadata is ignored.
  bool operator==(const SemVer& other) const;
  /// Precedence order of SemVer 2.0.0, section 11.
  std::strong_ordering operator<=>(const SemVer& other) const;
  /// The text that parse_semver() reads back to the same version, build metadata included.
  std::string to_string() const;
};

/// Parses `text` by the SemVer 2.0.0 grammar.
Result<SemVer> parse_semver(std::string_view text);

}  // namespace casement
