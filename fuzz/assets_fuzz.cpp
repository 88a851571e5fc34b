// Built-in file lookup and content types. The input is a request path, the bytes to sniff, and
// the choice of how a stored key is spelt in a request.
//
// Properties: a lookup serves the bytes of a stored file and nothing else (HTML as valid UTF-8),
// or fails with "asset not found: "; with a welcome page every lookup succeeds; a key spelt with
// any mix of percent-escapes and a trailing "/" serves its own file; every answer of the scheme
// handler names the requesting origin; a sniffed type is the type served under any name but
// ".svg" ones; an origin read back gives itself.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_fixture.hpp"
#include "check.hpp"
#include "core/assets/asset_server.hpp"
#include "core/assets/content_type.hpp"
#include "core/utf8.hpp"

namespace fixture {
const casement::AssetStore& packed_assets();
}

namespace {

using namespace casement;
using fuzzing::check;

using Bytes = std::vector<unsigned char>;

// A store without a welcome page: an HTML file that is not valid UTF-8, an image, and a damaged
// stream.
const testing::FixtureStore& small_store() {
  static const testing::FixtureStore* store = [] {
    auto* s = new testing::FixtureStore;
    s->file("/page.html", "<p>caf\xE9</p>\n")
        .file("/img/logo.png", std::string_view("\x89PNG\r\n\x1A\nrest", 12));
    auto damaged = testing::compress("never served");
    damaged.resize(damaged.size() / 2);
    s->stream("/broken.txt", damaged);
    return s;
  }();
  return *store;
}

// The bytes the file stored under `key` is served as, when its stream is sound.
std::optional<Bytes> served_form(const AssetStore& store, std::string_view key) {
  auto bytes = read_asset(store, key);
  if (bytes && key.ends_with(".html")) {
    const std::string text =
        utf8_lossy({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    bytes->assign(text.begin(), text.end());
  }
  return bytes;
}

std::vector<Bytes> servable(const AssetStore& store) {
  std::vector<Bytes> out;
  for (const AssetEntry& entry : store.files)
    if (auto bytes = served_form(store, entry.key)) out.push_back(std::move(*bytes));
  return out;
}

bool is_one_of(const Bytes& bytes, const std::vector<Bytes>& files) {
  return std::find(files.begin(), files.end(), bytes) != files.end();
}

bool valid_utf8(const Bytes& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return utf8_lossy(text) == text;
}

void check_lookup(const AssetStore& store, const std::vector<Bytes>& files, std::string_view path,
                  bool has_welcome_page) {
  const auto served = lookup_asset(store, path);
  if (!served) {
    check(!has_welcome_page, "a store with a welcome page serves every path");
    check(served.error().message.starts_with("asset not found: "), "a failed lookup says so");
    return;
  }
  check(is_one_of(served->bytes, files), "a lookup serves a stored file's bytes");
  check(!served->content_type.empty(), "a served file has a type");
  if (served->content_type == "text/html" && path.ends_with(".html"))
    check(valid_utf8(served->bytes), "HTML is served as valid UTF-8");
}

// `key` as a request may spell it: each byte whose bit is set in `spelling` as a percent-escape
// in upper or lower case, and a trailing "/" when the first bit says so.
std::string spelt(std::string_view key, std::span<const std::uint8_t> spelling) {
  static constexpr char upper[] = "0123456789ABCDEF", lower[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const std::uint8_t bits = i + 1 < spelling.size() ? spelling[i + 1] : 0;
    const auto c = static_cast<unsigned char>(key[i]);
    if (bits & 1) {
      const char* digits = bits & 2 ? upper : lower;
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += key[i];
    }
  }
  if (!spelling.empty() && (spelling[0] & 1)) out += '/';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const AssetStore& packed = fixture::packed_assets();
  const AssetStore& small = small_store().store();
  static const std::vector<Bytes> packed_files = servable(packed);
  static const std::vector<Bytes> small_files = servable(small);

  const std::string_view path(reinterpret_cast<const char*>(data), size);
  check_lookup(packed, packed_files, path, true);
  check_lookup(small, small_files, path, false);

  for (const AssetStore* store : {&packed, &small})
    for (const AssetEntry& entry : store->files) {
      const auto own = served_form(*store, entry.key);
      if (!own) continue;
      const auto served = lookup_asset(*store, spelt(entry.key, {data, size}));
      check(served && served->bytes == *own, "a key however spelt serves its own file");
    }

  const std::string origin(path.substr(0, 64));
  const auto response =
      AssetServer(small).handle({"casement://localhost" + std::string(path), origin});
  check(response.header("Access-Control-Allow-Origin") == origin,
        "every answer names the requesting origin");

  const std::span<const unsigned char> bytes(data, size);
  if (const auto sniffed = sniff_content_type(bytes)) {
    check(content_type_for("/file.bin", bytes) == *sniffed, "a sniffed type wins over the name");
    check(content_type_for("/file", bytes) == *sniffed, "a sniffed type wins without a name");
  }
  check(content_type_for("/a.svg", bytes) == "image/svg+xml", "an SVG is served by its name");

  const std::string view_origin = web_view_origin(path);
  if (view_origin != "null")
    check(web_view_origin(view_origin) == view_origin, "an origin read back gives itself");
  return 0;
}
