#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Serves the built-in files under the application's own origin. Any thread. The store's files
// must outlive the server.
class AssetServer {
 public:
  explicit AssetServer(const AssetStore& store);
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  // Answers one request; every answer, error included, names the request's origin as reader.
  SchemeResponse handle(const AssetRequest& request) const;

  // Files stored in no more than this many bytes decompress faster than a request moves between
  // threads and back, so they are best answered on the thread that received the request.
  static constexpr std::size_t quick_size = 16 * 1024;
  // The answer handle() gives, when the file the request resolves to (through the same
  // fallbacks) is stored in no more than quick_size bytes, is kept, or is missing; nothing when
  // the answer is work for another thread, which handle() then does.
  std::optional<SchemeResponse> quick_answer(const AssetRequest& request) const;

  // Files a request names exactly are decompressed once and kept, up to this many decompressed
  // bytes in all: a page asks for its own few files again and again, and each answer shares the
  // kept bytes. A kept file is answered at once whatever its size.
  static constexpr std::size_t kept_limit = 1024 * 1024;

 private:
  struct Resolved;
  // The entry stored under `key`, found in the index; null when the store holds none.
  const AssetEntry* find_entry(std::string_view key) const;
  Resolved resolve(std::string_view path) const;
  SchemeResponse answer(const AssetRequest& request, std::string_view path,
                        const Resolved& resolved) const;
  // The file stored in `entry`, if it is kept.
  std::shared_ptr<const ServedFile> find_kept(const AssetEntry& entry) const;
  // The file stored in `entry`, named exactly by the normalised path `processed`, from those
  // kept or else decompressed now (and kept if there is room); nothing when it does not
  // decompress.
  std::shared_ptr<const ServedFile> kept_file(const AssetEntry& entry,
                                              const std::string& processed) const;

  // The store's entries ordered by key, the first stored of equal keys first: a store need not
  // be sorted, and a front end may have hundreds of files.
  std::vector<const AssetEntry*> m_index;
  mutable std::mutex m_mutex;
  mutable std::unordered_map<const AssetEntry*, std::shared_ptr<const ServedFile>> m_kept;
  mutable std::size_t m_kept_bytes = 0;
};

}  // namespace casement
