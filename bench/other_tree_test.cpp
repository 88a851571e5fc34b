/*
 * Checks the reading of another build tree against small made-up cache files: one valid tree,
 * whose backend and program path must come out right, and four folders that must be refused with
 * an exception.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "sections.hpp"

namespace bench {
namespace {

namespace fs = std::filesystem;

// A build folder whose CMakeCache.txt holds `cache`, or none when it is null.
fs::path tree_with(const char* name, const char* cache) {
  const fs::path dir = fs::path(testing::TempDir()) / name;
  // Removes what an earlier run left; otherwise the folder without a cache could still hold one.
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (cache) std::ofstream(dir / "CMakeCache.txt") << cache;
  return dir;
}

// Whichever backend this suite is built on, the valid case needs the other.
const std::string other_backend = backend == "gtk3" ? "gtk4" : "gtk3";

TEST(OtherTree, ReadsTheOtherBackendAndFindsItsProgramsWhereThisTreeHasItsOwn) {
  const std::string cache =
      "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nCASEMENT_BACKEND:STRING=" + other_backend +
      "\nCASEMENT_WERROR:BOOL=ON\n";
  const fs::path dir = tree_with("other", cache.c_str());
  const OtherTree other = other_tree(dir.string());
  EXPECT_EQ(other.backend, other_backend);
  EXPECT_EQ(other.program(std::string(BENCH_BUILD_DIR) + "/bench/bridge_probe"),
            (dir / "bench/bridge_probe").string());
}

TEST(OtherTree, RefusesAFolderThatIsNoTreeOfTheOtherBackend) {
  // Kept in a named string because `cases` holds only a pointer into it.
  const std::string same = "CASEMENT_BACKEND:STRING=" + std::string(backend) + "\n";
  const std::pair<const char*, const char*> cases[] = {
      {"no_cache", nullptr},
      {"same_backend", same.c_str()},
      {"no_backend", "CMAKE_BUILD_TYPE:STRING=Release\n"},
      {"unknown_backend", "CASEMENT_BACKEND:STRING=qt6\n"},
  };
  for (const auto& [name, cache] : cases)
    EXPECT_THROW(other_tree(tree_with(name, cache).string()), std::runtime_error) << name;
}

}  // namespace
}  // namespace bench
