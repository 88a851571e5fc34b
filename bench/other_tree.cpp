/*
 * Reads another build folder's CMake cache to learn its GTK backend, and maps this tree's program
 * paths onto that folder.
 */
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "sections.hpp"

namespace bench {

namespace fs = std::filesystem;

std::string OtherTree::program(const std::string& path) const {
  // With BENCH_BUILD_DIR "/b", the path "/b/bench/x" becomes "bench/x" and is then joined to
  // `dir`.
  return (fs::path(dir) / fs::path(path).lexically_relative(BENCH_BUILD_DIR)).string();
}

OtherTree other_tree(const std::string& dir) {
  std::ifstream cache(fs::path(dir) / "CMakeCache.txt");
  if (!cache) throw std::runtime_error(dir + " is not a build tree: it has no CMakeCache.txt");
  OtherTree other{dir, ""};
  // The entry is "CASEMENT_BACKEND:<type>=<value>".
  for (std::string line; std::getline(cache, line);)
    if (line.starts_with("CASEMENT_BACKEND:") && line.find('=') != std::string::npos)
      other.backend = line.substr(line.find('=') + 1);
  // A cache without the entry leaves the backend empty and ends here too.
  if (other.backend != "gtk3" && other.backend != "gtk4")
    throw std::runtime_error(dir + " names no backend, gtk3 or gtk4, in its CMakeCache.txt");
  if (other.backend == backend)
    throw std::runtime_error(dir + " is built on " + other.backend + ", as this suite is");
  return other;
}

}  // namespace bench
