#include <casement/asset_store.hpp>

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fixture {
const casement::AssetStore& packed_assets();
const casement::AssetStore& no_assets();
}  // namespace fixture

namespace {

std::string decompress(std::span<const unsigned char> stream) {
  std::string out(1 << 16, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(stream.size(), stream.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return "<not a brotli stream>";
  out.resize(size);
  return out;
}

TEST(AssetPacker, PacksEveryFileButDotFilesUnderSortedKeys) {
  const auto& store = fixture::packed_assets();
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : store.files) files.emplace_back(entry.key, decompress(entry.brotli));
  EXPECT_EQ(files, (std::vector<std::pair<std::string, std::string>>{
                       {"/empty.txt", ""},
                       {"/index.html", "<!doctype html>\n<p>fixture</p>\n"},
                       {"/sub/deep.txt", "nested text\n"},
                   }));
}

TEST(AssetPacker, AMissingFolderGivesAnEmptyStore) {
  EXPECT_TRUE(fixture::no_assets().files.empty());
}

}  // namespace
