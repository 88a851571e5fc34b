#pragma once

#include <errno.h>

#include <cstdio>
#include <string>

namespace casement::gtk {

// `text` as a line of the program's own on standard error begins: after the program's name.
inline std::string program_line(const std::string& text) {
  return std::string(program_invocation_short_name) + ": " + text;
}

// Writes `text` on standard error as one line of the program's own, at once: what the program
// mends in its surroundings, or does without, is said where the user reads it.
inline void say(const std::string& text) {
  std::fprintf(stderr, "%s\n", program_line(text).c_str());
  std::fflush(stderr);
}

}  // namespace casement::gtk
