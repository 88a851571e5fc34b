// The fixture front end as a store, compressed when the program starts.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../unit/asset_fixture.hpp"

namespace assets_e2e {

const casement::AssetStore& packed_assets() {
  // Built once, on the first call, and never deleted, so the returned reference stays valid until
  // the process ends.
  static auto* fixture = [] {
    auto* store = new casement::testing::FixtureStore;
    const std::filesystem::path root = FIXTURE_DIR;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string content{std::istreambuf_iterator<char>(in), {}};
      // Keys are paths below the root with a leading slash: js/app.js under FIXTURE_DIR becomes
      // "/js/app.js".
      store->file("/" + entry.path().lexically_relative(root).generic_string(), content);
    }
    return store;
  }();
  return fixture->store();
}

}  // namespace assets_e2e
