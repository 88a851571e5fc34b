/*
 * Turns the bytes of a PNG or ICO file into straight RGBA, and checks raw pixels against the size
 * claimed for them. decode_image picks the reader by the leading bytes; the ICO reader chooses one
 * directory entry and passes it on to the PNG reader or the bitmap reader. Both readers put the
 * dimensions they find through rgba_size before they allocate pixels, so a header cannot ask for a
 * buffer above the limits. Failures come back as an Error with a text.
 */
#include <png.h>

#include <algorithm>
#include <cstring>

#include "image.hpp"

namespace casement::modules {
namespace {

constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t ico_signature[] = {0, 0, 1, 0};

// The size test comes first, so std::equal does not read past input shorter than the prefix.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Little-endian fields of ICO and bitmap headers; the caller has checked the length.
std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}
// Joins two 16-bit halves, the low one first: the bytes 28 01 00 00 (hex) give 0x128, which is
// 296.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return u16(b, at) | (u16(b, at + 2) << 16);
}

// Uses libpng's simplified API in its required order: set the version, begin the read to get the
// dimensions, choose the output format, then finish the read into our buffer.
Result<Image> decode_png(std::span<const std::uint8_t> bytes) {
  const auto refuse = [](const std::string& why) {
    return Error{"the bytes are not a PNG image: " + why};
  };
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    Error error = refuse(png.message);
    png_image_free(&png);
    return error;
  }
  // Only the header has been read at this point, so an oversized image is refused before its
  // pixels are allocated or decoded. Leaving early means releasing libpng's state by hand.
  auto size = rgba_size(png.width, png.height);
  if (!size) {
    png_image_free(&png);
    return size.error();
  }
  // Has libpng convert whatever colour type the file uses to four bytes per pixel, which matches
  // the byte count from rgba_size.
  png.format = PNG_FORMAT_RGBA;
  Image image{png.width, png.height, std::vector<std::uint8_t>(*size)};
  // The null background is allowed because the output keeps its alpha, and a row stride of 0 means
  // rows packed without padding.
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    Error error = refuse(png.message);
    png_image_free(&png);
    return error;
  }
  return image;
}

// A 32-bit BI_RGB bitmap as ICO files hold it: twice the icon's height (colour rows, then a
// 1-bit mask), rows bottom to top, pixels BGRA.
Result<Image> decode_ico_bitmap(std::span<const std::uint8_t> dib) {
  const auto refuse = [](const std::string& why) {
    return Error{"the bytes are not a usable ICO image: " + why};
  };
  // The header states its own length and may be longer than 40 bytes. Bounding it by the data here
  // keeps the later `dib.size() - header` from wrapping.
  if (dib.size() < 40 || u32(dib, 0) < 40 || u32(dib, 0) > dib.size())
    return refuse("an entry's bitmap header is cut short");
  // Both fields are signed; a negative height would mean rows stored top first, which the size
  // check below refuses.
  const std::int32_t width = static_cast<std::int32_t>(u32(dib, 4));
  const std::int32_t doubled = static_cast<std::int32_t>(u32(dib, 8));
  const std::uint32_t bits = u16(dib, 14);
  if (bits != 32 || u32(dib, 16) != 0)
    return refuse("only 32-bit uncompressed bitmap entries are read, this one has " +
                  std::to_string(bits) + " bits per pixel");
  if (width <= 0 || doubled <= 0 || doubled % 2)
    return refuse("an entry's bitmap has an impossible size");
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(doubled) / 2;
  auto size = rgba_size(w, h);
  if (!size) return size.error();
  const std::size_t header = u32(dib, 0);
  // Mask rows take one bit per pixel, padded to 4 bytes: a width of 48 gives (48 + 31) / 32 * 4 =
  // 8 bytes, not 6.
  const std::uint64_t mask_row = (w + 31) / 32 * 4;
  if (dib.size() - header < *size) return refuse("an entry's pixels are cut short");
  // The mask may be missing or short; it is then ignored as a whole, and `mask` must not be read.
  const bool has_mask = dib.size() - header >= *size + mask_row * h;
  const std::uint8_t* pixels = dib.data() + header;
  const std::uint8_t* mask = pixels + *size;

  Image image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
              std::vector<std::uint8_t>(*size)};
  bool any_alpha = false;
  for (std::uint64_t y = 0; y < h; ++y) {
    // Output row 0 comes from the last stored row: with h = 32, y = 0 reads row 31.
    const std::uint8_t* from = pixels + (h - 1 - y) * w * 4;
    std::uint8_t* to = image.rgba.data() + y * w * 4;
    for (std::uint64_t x = 0; x < w; ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
      any_alpha = any_alpha || from[3] != 0;
    }
  }
  // Old icons leave the alpha at zero and mark transparency in the mask only.
  if (!any_alpha) {
    // Runs only if every alpha byte was zero. A set mask bit makes its pixel transparent, and
    // without a mask the whole image becomes opaque.
    for (std::uint64_t y = 0; y < h; ++y) {
      for (std::uint64_t x = 0; x < w; ++x) {
        const std::uint8_t* row = has_mask ? mask + (h - 1 - y) * mask_row : nullptr;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        const bool clear = row && ((row[x / 8] >> (7 - x % 8)) & 1);
        image.rgba[(y * w + x) * 4 + 3] = clear ? 0 : 255;
      }
    }
  }
  return image;
}

// Picks an entry from the directory's claims alone and decodes just that one; if it fails, no
// other entry is tried.
Result<Image> decode_ico(std::span<const std::uint8_t> bytes) {
  const auto refuse = [](const std::string& why) {
    return Error{"the bytes are not a usable ICO image: " + why};
  };
  // Input too short for the 6-byte header counts as having no entries.
  const std::size_t count = bytes.size() >= 6 ? u16(bytes, 4) : 0;
  if (count == 0) return refuse("it holds no entry");
  if (bytes.size() < 6 + count * 16) return refuse("its directory is cut short");
  // The largest entry, and of equal ones the deepest.
  std::size_t best = 0;
  std::uint64_t best_rank = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 16;
    // A side is stored in one byte, where 0 stands for 256.
    const std::uint64_t w = bytes[at] ? bytes[at] : 256;
    const std::uint64_t h = bytes[at + 1] ? bytes[at + 1] : 256;
    // The area sits above the low 8 bits and the depth inside them, so depth only breaks ties: 32
    // x 32 at 32 bits ranks 1024 * 256 + 32 = 262176. Capping the depth at 255 keeps it from
    // spilling into the area.
    const std::uint64_t rank = (w * h << 8) | std::min<std::uint32_t>(u16(bytes, at + 6), 255);
    if (rank > best_rank) best = i, best_rank = rank;
  }
  const std::size_t at = 6 + best * 16;
  const std::uint64_t length = u32(bytes, at + 8);
  const std::uint64_t offset = u32(bytes, at + 12);
  // Testing the offset first means the subtraction cannot wrap.
  if (offset > bytes.size() || length > bytes.size() - offset)
    return refuse("an entry lies outside the file");
  const auto entry = bytes.subspan(offset, length);
  if (starts_with(entry, png_signature)) return decode_png(entry);
  return decode_ico_bitmap(entry);
}

}  // namespace

// The limits are inclusive: 16384 x 4096 needs exactly 256 MiB and passes, while 16384 x 4097 is
// refused although both sides are allowed.
Result<std::size_t> rgba_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0)
    return Error{"an image needs a width and a height of at least 1, not " + std::to_string(width) +
                 " x " + std::to_string(height)};
  if (width > max_image_side || height > max_image_side)
    return Error{"an image of " + std::to_string(width) + " x " + std::to_string(height) +
                 " is larger than the limit of " + std::to_string(max_image_side) +
                 " pixels a side"};
  // Both sides are at most 2^14, so the product cannot overflow.
  const std::uint64_t bytes = width * height * 4;
  if (bytes > max_image_bytes)
    return Error{"an image of " + std::to_string(width) + " x " + std::to_string(height) +
                 " needs " + std::to_string(bytes) + " bytes, more than the limit of " +
                 std::to_string(max_image_bytes)};
  return static_cast<std::size_t>(bytes);
}

// The length must match exactly, so 2 x 2 takes 16 bytes, no more and no fewer. Once rgba_size has
// passed, both sides fit the 32-bit fields.
Result<Image> make_image(std::uint64_t width, std::uint64_t height,
                         std::vector<std::uint8_t> rgba) {
  auto size = rgba_size(width, height);
  if (!size) return size.error();
  if (rgba.size() != *size)
    return Error{"the RGBA data holds " + std::to_string(rgba.size()) + " bytes, but a " +
                 std::to_string(width) + " x " + std::to_string(height) + " image needs " +
                 std::to_string(*size)};
  return Image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
               std::move(rgba)};
}

// Anything without the ICO signature, empty input included, goes to the PNG reader, so its error
// speaks of PNG.
Result<Image> decode_image(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, ico_signature)) return decode_ico(bytes);
  return decode_png(bytes);
}

}  // namespace casement::modules
