#include "casement/glob.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>

namespace casement {
namespace {

Error invalid(std::string_view pattern, std::string_view why) {
  return Error{"invalid glob pattern `" + std::string(pattern) + "`: " + std::string(why)};
}

constexpr std::array<std::string_view, 12> class_names = {"alnum", "alpha", "blank", "cntrl",
                                                          "digit", "graph", "lower", "print",
                                                          "punct", "space", "upper", "xdigit"};

// Checks one bracket class starting at pattern[open] == '['; on success `end` is the index
// of its closing ']'. The class grammar follows the matcher's: a leading "!" or "^" negates,
// a "]" right after that is a member, "\" escapes, and "[:name:]" names a character class.
Result<void> check_class(std::string_view pattern, std::size_t open, std::size_t& end) {
  std::size_t i = open + 1;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
  std::size_t first_member = i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == ']') {
      end = i;
      return {};
    }
    if (c == '\\') {
      if (i + 1 == pattern.size()) return invalid(pattern, "trailing backslash");
      i += 2;
      continue;
    }
    if (c == '[' && i + 1 < pattern.size()) {
      char kind = pattern[i + 1];
      if (kind == '=' || kind == '.')
        return invalid(pattern, "equivalence classes and collating symbols are not supported");
      if (kind == ':') {
        auto close = pattern.find(":]", i + 2);
        if (close == std::string_view::npos) return invalid(pattern, "unclosed class name");
        auto name = pattern.substr(i + 2, close - (i + 2));
        if (std::find(class_names.begin(), class_names.end(), name) == class_names.end())
          return invalid(pattern, "unknown class name `" + std::string(name) + "`");
        i = close + 2;
        continue;
      }
    }
    ++i;
  }
  // "[]" and "[!]" open a class whose first member is "]"; left unclosed, what was meant
  // is an empty class.
  if (first_member < pattern.size() && pattern[first_member] == ']')
    return invalid(pattern, "empty bracket class");
  return invalid(pattern, "unclosed bracket class");
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  // The matcher reads NUL-terminated strings: a NUL would silently cut the pattern short.
  if (pattern.find('\0') != std::string_view::npos) return invalid(pattern, "NUL byte");
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) return invalid(pattern, "trailing backslash");
      ++i;
    } else if (pattern[i] == '[') {
      std::size_t end = 0;
      if (auto ok = check_class(pattern, i, end); !ok) return ok.error();
      i = end;
    }
  }
  return GlobPattern(std::string(pattern));
}

bool GlobPattern::matches(std::string_view text) const {
  // fnmatch would see only the part before a NUL and could match a prefix of the text;
  // such a text is never a label or address we grant anything to.
  if (text.find('\0') != std::string_view::npos) return false;
  return fnmatch(m_pattern.c_str(), std::string(text).c_str(), 0) == 0;
}

}  // namespace casement
