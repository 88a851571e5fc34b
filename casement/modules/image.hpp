#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <casement/result.hpp>

namespace casement::modules {

// An image a page holds: straight (not premultiplied) RGBA, rows top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the resource table calls an image in its texts.
inline constexpr std::string_view image_kind = "an image";

// The largest image the shell holds: each side at most 16384 pixels, at most 256 MiB of RGBA.
inline constexpr std::uint64_t max_image_side = 16384;
inline constexpr std::uint64_t max_image_bytes = std::uint64_t{256} << 20;
// The largest image file `from_path` reads, and the most bytes `from_bytes` takes.
inline constexpr std::uint64_t max_image_file = std::uint64_t{64} << 20;

// The number of RGBA bytes of a `width` x `height` image, or why it is not one the shell holds.
Result<std::size_t> rgba_size(std::uint64_t width, std::uint64_t height);

// An image from its RGBA bytes, checked against its size.
Result<Image> make_image(std::uint64_t width, std::uint64_t height, std::vector<std::uint8_t> rgba);

// Decodes a PNG file, or an ICO file (its largest entry: PNG, or 32-bit bitmap), into RGBA.
Result<Image> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace casement::modules
