#pragma once

// std::source_location for clang 14 over libstdc++ 12, whose <source_location> needs a builtin
// that clang gained only later. The fuzz preset includes this header first in every C++ file;
// with a library that has the class it adds nothing.
#include <source_location>

#if !defined(__cpp_lib_source_location)
namespace std {

struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           unsigned line = __builtin_LINE(),
                                           unsigned column = __builtin_COLUMN()) noexcept {
    source_location where;
    where.m_file = file;
    where.m_function = function;
    where.m_line = line;
    where.m_column = column;
    return where;
  }
  constexpr source_location() noexcept = default;
  constexpr const char* file_name() const noexcept { return m_file; }
  constexpr const char* function_name() const noexcept { return m_function; }
  constexpr unsigned line() const noexcept { return m_line; }
  constexpr unsigned column() const noexcept { return m_column; }

 private:
  const char* m_file = "";
  const char* m_function = "";
  unsigned m_line = 0;
  unsigned m_column = 0;
};

}  // namespace std
#endif
