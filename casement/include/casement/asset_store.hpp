#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace casement {

/// One built-in page file: its key ("/index.html") and one complete brotli stream.
struct AssetEntry {
  std::string_view key;                   ///< the path from the root, with its leading "/"
  std::span<const unsigned char> brotli;  ///< the file's bytes, compressed
};

/// The built-in page files, compiled in and read-only.
struct AssetStore {
  std::span<const AssetEntry> files;  ///< in any order; the shell indexes them itself
};

}  // namespace casement
