#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace casement {

// One built-in page file: its key ("/index.html") and one complete brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const unsigned char> brotli;
};

// The built-in page files, compiled in and read-only.
struct AssetStore {
  std::span<const AssetEntry> files;
};

}  // namespace casement
