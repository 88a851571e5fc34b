/*
 * Reads the kernel's NUL-separated copy of the arguments and splits it; an unreadable file yields
 * an empty list.
 */
#include "linux/command_line.hpp"

#include <fstream>
#include <iterator>

namespace casement::gtk {

std::vector<std::string> process_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  // The bytes `a\0\0b\0` give "a", "", "b": empty arguments are kept, and the final NUL adds none.
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace casement::gtk
