#include "core/assets/asset_server.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include <boost/url/parse.hpp>

#include "casement/diagnostics.hpp"
#include "core/ascii.hpp"
#include "core/assets/content_type.hpp"
#include "core/bridge/origin.hpp"
#include "core/percent_decode.hpp"
#include "core/utf8.hpp"

namespace casement {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Path after steps of normalisation: one trailing "/" off, percent-decoded (lossy UTF-8), the
// empty path naming the welcome page, one leading "/" off. "." and ".." are left alone: keys
// are matched whole, so they simply match nothing.
std::string normalise(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_text(path);
  if (decoded.empty()) return "index.html";
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded;
}

std::string key_of(std::string_view text) {
  if (text.starts_with('/')) return std::string(text);
  std::string key;
  key.reserve(text.size() + 1);
  return key.append(1, '/').append(text);
}

// The keys a normalised path may resolve to, in the order they are tried.
std::array<std::string, 4> candidate_keys(const std::string& processed) {
  return {key_of(processed), key_of(processed + ".html"), key_of(processed + "/index.html"),
          key_of("index.html")};
}

// The path of a request address below the application's origin; empty for any other address.
std::string_view request_path(std::string_view address) {
  const auto end = std::ranges::find_if(address, [](char c) { return c == '?' || c == '#'; });
  address = address.substr(0, static_cast<std::size_t>(end - address.begin()));
  return address.size() > app_origin.size() && address.starts_with(app_origin)
             ? address.substr(app_origin.size())
             : std::string_view();
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// The entry stored under `key`; null when the store holds none.
const AssetEntry* entry_of(const AssetStore& store, std::string_view key) {
  const auto entry = std::find_if(store.files.begin(), store.files.end(),
                                  [&](const AssetEntry& e) { return e.key == key; });
  return entry == store.files.end() ? nullptr : &*entry;
}

// The entry's decompressed bytes; nothing when its stream is not one complete, valid brotli
// stream.
std::optional<std::vector<unsigned char>> decompress(const AssetEntry& entry) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<unsigned char> bytes;
  bytes.reserve(entry.brotli.size());
  const std::uint8_t* next_in = entry.brotli.data();
  std::size_t available_in = entry.brotli.size();
  for (;;) {
    // With no output space the decoder keeps the output itself until it is taken.
    std::size_t available_out = 0;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;
      const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
      bytes.insert(bytes.end(), chunk, chunk + size);
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // A truncated stream wants more input; bytes after the end are not part of the file.
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) return bytes;
    return std::nullopt;
  }
}

// The file stored in `entry`, served for the normalised request path `processed`.
std::optional<ServedFile> serve_entry(const AssetEntry& entry, const std::string& processed) {
  auto bytes = decompress(entry);
  if (!bytes) return std::nullopt;
  if (entry.key.ends_with(".html")) {
    const std::string text =
        utf8_lossy({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    bytes->assign(text.begin(), text.end());
  }
  ServedFile file;
  file.content_type = content_type_for(processed, *bytes);
  file.bytes = std::move(*bytes);
  return file;
}

// The order of the server's index: by length, then by bytes, so that most steps of a search
// compare two lengths and nothing more.
constexpr auto shorter_first = [](std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
};

// The file a request path resolves to, each candidate key looked up by `find`.
template <class Find>
Result<ServedFile> lookup_with(const Find& find, std::string_view path) {
  const std::string processed = normalise(path);
  const auto candidates = candidate_keys(processed);
  // What each fallback says as the lookup moves on to it.
  const std::string fallbacks[] = {processed + ".html", processed + "/index.html", "index.html"};
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    if (i > 0 && diagnosing(DiagnosticLevel::debug))
      diagnose(DiagnosticLevel::debug,
               "Asset `" + processed + "` not found; fallback to " + fallbacks[i - 1]);
    if (const AssetEntry* entry = find(candidates[i]))
      if (auto file = serve_entry(*entry, processed)) return std::move(*file);
  }
  Error error{"asset not found: " + processed};
  diagnose(DiagnosticLevel::error, error.message);
  return error;
}

}  // namespace

std::optional<std::vector<unsigned char>> read_asset(const AssetStore& store,
                                                     std::string_view key) {
  const AssetEntry* entry = entry_of(store, key);
  return entry ? decompress(*entry) : std::nullopt;
}

Result<ServedFile> lookup_asset(const AssetStore& store, std::string_view path) {
  return lookup_with([&](std::string_view key) { return entry_of(store, key); }, path);
}

std::string web_view_origin(std::string_view start_address) {
  const auto url = boost::urls::parse_uri(start_address);
  if (!url || url->scheme_id() == boost::urls::scheme::none || !url->has_authority() ||
      url->encoded_host().empty() || ascii_lower(url->scheme()) == "data")
    return "null";
  const std::string scheme = ascii_lower(url->scheme());
  std::string origin = scheme + "://" + ascii_lower(url->encoded_host());
  // A scheme's default port is no part of an origin: a page at "https://host:443/" has the
  // origin "https://host", and a header naming the port would not let it read.
  if (url->has_port() && !url->port().empty() && url->port_number() != default_port(scheme))
    origin += ":" + std::string(url->port());
  return origin;
}

// What a request path resolves to: its normalised form, and the first of its candidate keys the
// store holds (null when it holds none), with whether that is the path's own key.
struct AssetServer::Resolved {
  std::string processed;
  const AssetEntry* entry = nullptr;
  bool exact = false;
};

AssetServer::AssetServer(const AssetStore& store) {
  m_index.reserve(store.files.size());
  for (const AssetEntry& entry : store.files) m_index.push_back(&entry);
  std::ranges::stable_sort(m_index, shorter_first, &AssetEntry::key);
}

const AssetEntry* AssetServer::find_entry(std::string_view key) const {
  const auto found = std::ranges::lower_bound(m_index, key, shorter_first, &AssetEntry::key);
  return found != m_index.end() && (*found)->key == key ? *found : nullptr;
}

AssetServer::Resolved AssetServer::resolve(std::string_view path) const {
  Resolved resolved{normalise(path)};
  // The path's own key first: a page names its files exactly, and the other candidates are
  // made only for the fallbacks.
  if ((resolved.entry = find_entry(key_of(resolved.processed)))) {
    resolved.exact = true;
    return resolved;
  }
  for (const std::string& key : candidate_keys(resolved.processed))
    if ((resolved.entry = find_entry(key))) break;
  return resolved;
}

std::shared_ptr<const ServedFile> AssetServer::find_kept(const AssetEntry& entry) const {
  const std::lock_guard lock(m_mutex);
  const auto kept = m_kept.find(&entry);
  return kept == m_kept.end() ? nullptr : kept->second;
}

std::shared_ptr<const ServedFile> AssetServer::kept_file(const AssetEntry& entry,
                                                         const std::string& processed) const {
  if (auto kept = find_kept(entry)) return kept;
  auto file = serve_entry(entry, processed);
  if (!file) return nullptr;
  auto shared = std::make_shared<const ServedFile>(std::move(*file));
  const std::lock_guard lock(m_mutex);
  if (m_kept_bytes + shared->bytes.size() <= kept_limit && m_kept.emplace(&entry, shared).second)
    m_kept_bytes += shared->bytes.size();
  return shared;
}

namespace {

// The answer with a kept file, which shares the kept bytes rather than copying them.
SchemeResponse kept_answer(const AssetRequest& request, std::shared_ptr<const ServedFile>&& kept) {
  SchemeResponse response;
  response.headers.reserve(2);
  response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
  response.headers.emplace_back("Content-Type", kept->content_type);
  const std::vector<unsigned char>* bytes = &kept->bytes;
  response.body = SharedBytes{{std::move(kept), bytes}};
  return response;
}

}  // namespace

SchemeResponse AssetServer::answer(const AssetRequest& request, std::string_view path,
                                   const Resolved& resolved) const {
  if (resolved.exact)
    if (auto kept = kept_file(*resolved.entry, resolved.processed))
      return kept_answer(request, std::move(kept));
  SchemeResponse response;
  response.headers.reserve(2);
  response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
  // Fallbacks and failures, each with its diagnostics.
  auto file = lookup_with([this](std::string_view key) { return find_entry(key); }, path);
  if (!file) {
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    const std::string& message = file.error().message;
    response.body = message;
    return response;
  }
  response.headers.emplace_back("Content-Type", file->content_type);
  response.body = std::move(file->bytes);
  return response;
}

SchemeResponse AssetServer::handle(const AssetRequest& request) const {
  const std::string_view path = request_path(request.address);
  return answer(request, path, resolve(path));
}

std::optional<SchemeResponse> AssetServer::quick_answer(const AssetRequest& request) const {
  const std::string_view path = request_path(request.address);
  const Resolved resolved = resolve(path);
  if (resolved.entry && resolved.entry->brotli.size() > quick_size) {
    // A large file is answered at once only once it is kept.
    if (!resolved.exact) return std::nullopt;
    auto kept = find_kept(*resolved.entry);
    if (!kept) return std::nullopt;
    return kept_answer(request, std::move(kept));
  }
  return answer(request, path, resolved);
}

}  // namespace casement
