#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casement/asset_store.hpp"
#include "casement/result.hpp"
#include "core/scheme.hpp"

namespace casement {

// A built-in file as one request receives it.
struct ServedFile {
  std::vector<unsigned char> bytes;
  std::string content_type;
};

// A request for the application's own scheme, reduced to what the answer depends on.
struct AssetRequest {
  std::string address;  // the whole request address as text
  std::string origin;   // the requesting web view's origin (see web_view_origin)
};

// The decompressed bytes stored under `key`; nothing when the key is absent or its stream is
// not one complete, valid brotli stream. Decompresses anew on every call.
std::optional<std::vector<unsigned char>> read_asset(const AssetStore& store, std::string_view key);

// The file a request path resolves to, with the fallbacks to ".html", "/index.html" and the
// welcome page; the error is "asset not found: " and the normalised path.
Result<ServedFile> lookup_asset(const AssetStore& store, std::string_view path);

// The origin a web view's scheme handler names as its allowed reader, fixed from the view's
// start address: scheme "://" host, with ":" port when the address names one other than the
// scheme's default; "null" for data: addresses and addresses without a host.
std::string web_view_origin(std::string_view start_address);

// Serves the built-in files under the application's own origin. Immutable: any thread.
class AssetServer {
 public:
  explicit AssetServer(const AssetStore& store) : m_store(store) {}

  // Answers one request; every answer, error included, names the request's origin as reader.
  SchemeResponse handle(const AssetRequest& request) const;

  // Files stored in no more than this many bytes decompress faster than a request moves between
  // threads and back, so they are best answered on the thread that received the request.
  static constexpr std::size_t quick_size = 16 * 1024;
  // The stored (compressed) size of the file a request will most likely be answered with: the
  // first of the keys it may resolve to that the store holds; 0 when it holds none of them.
  std::size_t stored_size(const AssetRequest& request) const;

 private:
  const AssetStore& m_store;
};

}  // namespace casement
