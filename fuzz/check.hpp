#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

// The properties the fuzz targets check. A property that fails stops the process, in every
// build (assert is compiled out of the optimised one), so libFuzzer keeps the input and the
// corpus replay fails.
namespace casement::fuzzing {

inline void check(bool holds, std::string_view what,
                  std::source_location where = std::source_location::current()) {
  if (holds) return;
  std::fprintf(stderr, "%s:%u: property failed: %.*s\n", where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace casement::fuzzing
