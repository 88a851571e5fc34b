#pragma once

#include <brotli/encode.h>

#include <list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "casement/asset_store.hpp"

namespace casement::testing {

// Brotli-compresses `content` at the highest quality, as the build does.
inline std::vector<unsigned char> compress(std::string_view content) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                             &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// An AssetStore built at run time; files are added in table order.
class FixtureStore {
 public:
  FixtureStore() = default;
  // The store points into this object.
  FixtureStore(const FixtureStore&) = delete;
  FixtureStore& operator=(const FixtureStore&) = delete;

  // Adds `content` as one valid stream under `key`.
  FixtureStore& file(std::string key, std::string_view content) {
    return stream(std::move(key), compress(content));
  }
  // Adds `stored` as it is: a stream that may be damaged.
  FixtureStore& stream(std::string key, std::vector<unsigned char> stored) {
    m_keys.push_back(std::move(key));
    m_streams.push_back(std::move(stored));
    m_entries.push_back({m_keys.back(), m_streams.back()});
    m_store.files = m_entries;
    return *this;
  }
  const AssetStore& store() const { return m_store; }

 private:
  std::list<std::string> m_keys;
  std::list<std::vector<unsigned char>> m_streams;
  std::vector<AssetEntry> m_entries;
  AssetStore m_store;
};

}  // namespace casement::testing
