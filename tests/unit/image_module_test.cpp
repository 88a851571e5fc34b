/*
 * Drives the image module through its commands and checks what comes back: size and pixels on
 * success, the message text on refusal. A made image lives in a resource table that the fixture
 * shares with the module, and later calls reach it by its `rid`. The first helpers build PNG and
 * ICO bytes in memory, so the inputs carry known pixels and can be cut or altered at a chosen
 * place. The tests go from raw pixels to encoded bytes, then to files, and end with which window
 * may read an image.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image.hpp"
#include "module.hpp"
#include "module_call.hpp"
#include "resource_table.hpp"

namespace casement::modules {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using boost::json::array;
using boost::json::object;
using test::call_module;

// `pixels` must hold width x height pixels in `format`, rows packed without gaps: the row stride
// of 0 passed below lets libpng work it out from the width and format.
Bytes encode_png(std::uint32_t width, std::uint32_t height, const Bytes& pixels,
                 std::uint32_t format = PNG_FORMAT_RGBA) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = format;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and only stores the needed size, which the second
  // call then uses as the capacity of `out`.
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr));
  // The second call sets `size` to the bytes really written, so trailing unused bytes are cut off
  // here.
  out.resize(size);
  return out;
}

// Appends the lowest byte first, as ICO and bitmap headers need: 40 becomes 28 00 00 00 in hex.
void put32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An ICO file with one entry of `width` x `height` pixels holding `data`.
Bytes ico(std::uint8_t width, std::uint8_t height, std::uint8_t bits, const Bytes& data) {
  Bytes out = {0, 0, 1, 0, 1, 0, width, height, 0, 0, 1, 0, bits, 0};
  put32(out, static_cast<std::uint32_t>(data.size()));
  // The data starts at offset 22: 14 bytes are laid down above, then 4 for the size and 4 for this
  // offset.
  put32(out, 22);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A 2 x 2 bitmap entry: BGRA rows bottom first, then the 1-bit mask rows (4 bytes each).
Bytes bitmap(std::uint16_t bits, const Bytes& bgra, const Bytes& mask) {
  Bytes out;
  put32(out, 40);
  put32(out, 2);
  put32(out, 4);  // twice the height: colours and mask
  // One colour plane, then the bit depth as two bytes, low byte first. The high byte is fixed at
  // 0, so `bits` must stay below 256.
  out.insert(out.end(), {1, 0, static_cast<std::uint8_t>(bits), 0});
  // Six zero words fill the header up to the 40 bytes it announces: 16 are written so far, and 6 x
  // 4 = 24 remain.
  for (int i = 0; i < 6; ++i) put32(out, 0);
  out.insert(out.end(), bgra.begin(), bgra.end());
  out.insert(out.end(), mask.begin(), mask.end());
  return out;
}

array json_bytes(const Bytes& bytes) { return array(bytes.begin(), bytes.end()); }

// The table is declared before the module because members are initialised in that order and the
// module is built from it. Holding the table here lets a test add resources of its own and count
// what a command left behind.
struct ImageModuleTest : ::testing::Test {
  std::shared_ptr<ResourceTable> table = std::make_shared<ResourceTable>();
  std::unique_ptr<Plugin> module = make_image_module(table);

  // Makes an image from `body` with `command`, and reads back its size and pixels.
  std::pair<boost::json::value, Bytes> round_trip(std::string_view command, CallBody body) {
    const auto made = call_module(*module, command, std::move(body));
    // A failed call is recorded and yields an empty pair, so the caller's comparisons fail
    // normally instead of reading a reply that is not there.
    if (!made.reply || made.reply->is_failure()) {
      ADD_FAILURE() << command << ": " << made.failure();
      return {};
    }
    const auto rid = made.json();
    return {call_module(*module, "size", object{{"rid", rid}}).json(),
            call_module(*module, "rgba", object{{"rid", rid}}).bytes()};
  }
};

// Four RGBA pixels, top row first: opaque red and half-transparent green, then opaque blue and
// fully transparent white. The differing alphas reveal a decoder that drops or premultiplies
// alpha.
const Bytes pixels_2x2 = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
const boost::json::value size_2x2 = object{{"width", 2}, {"height", 2}};

TEST_F(ImageModuleTest, NewKeepsThePixelsItWasGiven) {
  const auto [size, rgba] =
      round_trip("new", object{{"rgba", json_bytes(pixels_2x2)}, {"width", 2}, {"height", 2}});
  EXPECT_EQ(size, size_2x2);
  EXPECT_EQ(rgba, pixels_2x2);
}

TEST_F(ImageModuleTest, NewRefusesBadSizesAndBytes) {
  struct Case {
    boost::json::value width, height, rgba;
    std::string error;
  };
  const std::string range = "expected a whole number from 1 to 16384";
  // Each side of 16384 is allowed on its own, but 16384 x 16384 x 4 gives 1073741824 bytes, so the
  // product has its own limit. That row passes an empty array and still gets the size message,
  // which shows that the limit is tested before the byte count. A wrong element inside `rgba` is
  // reported by its own value, under the name of the whole argument.
  for (const Case& c : std::vector<Case>{
           {0, 1, array{},
            "invalid args `width` for command `new`: invalid value: integer `0`, " + range},
           {1, 16385, array{},
            "invalid args `height` for command `new`: invalid value: integer `16385`, " + range},
           {"2", 1, array{},
            "invalid args `width` for command `new`: invalid type: string \"2\", " + range},
           {16384, 16384, array{},
            "an image of 16384 x 16384 needs 1073741824 bytes, more than the limit of 268435456"},
           {1, 1, array{1, 2, 3}, "the RGBA data holds 3 bytes, but a 1 x 1 image needs 4"},
           {1, 1, array{1, 2, 3, 256},
            "invalid args `rgba` for command `new`: invalid value: integer `256`, expected a "
            "whole number from 0 to 255"},
           {1, 1, array{1, 2, 3, true},
            "invalid args `rgba` for command `new`: invalid type: boolean `true`, expected a "
            "whole number from 0 to 255"},
           {1, 1, "abcd",
            "invalid args `rgba` for command `new`: invalid type: string \"abcd\", expected a "
            "sequence"},
       }) {
    EXPECT_EQ(call_module(*module, "new",
                          object{{"width", c.width}, {"height", c.height}, {"rgba", c.rgba}})
                  .failure(),
              c.error);
  }
  // A refused call must not leave an image in the table.
  EXPECT_EQ(table->size(), 0u);
}

TEST_F(ImageModuleTest, DecodesPngAndIco) {
  const Bytes png = encode_png(2, 2, pixels_2x2);
  // Grey samples 0 and 255 spread to all three colours, with alpha filled in as 255.
  const Bytes opaque = {0, 0, 0, 255, 255, 255, 255, 255};
  // Bottom row first, BGRA.
  const Bytes bgra = {255, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 255, 0, 128};
  // Two mask rows of 4 bytes each; a zero bit leaves its pixel visible.
  const Bytes no_mask(8, 0);
  // The same picture with no alpha: the mask clears the top left pixel.
  const Bytes bgr0 = {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  // Mask rows also run bottom first, so the fifth byte starts the top row, and its highest bit,
  // 0x80, stands for the leftmost pixel.
  const Bytes top_left_mask = {0, 0, 0, 0, 0x80, 0, 0, 0};
  // Where alpha is zero throughout, the mask decides: the marked pixel gets alpha 0 but keeps its
  // red, and the other three become 255.
  const Bytes masked = {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

  struct Case {
    std::string name;
    Bytes file;
    boost::json::value size;
    Bytes rgba;
  };
  for (const Case& c : std::vector<Case>{
           {"RGBA PNG", png, size_2x2, pixels_2x2},
           {"grey PNG", encode_png(2, 1, {0, 255}, PNG_FORMAT_GRAY),
            object{{"width", 2}, {"height", 1}}, opaque},
           {"ICO holding a PNG", ico(2, 2, 32, png), size_2x2, pixels_2x2},
           {"ICO bitmap with alpha", ico(2, 2, 32, bitmap(32, bgra, no_mask)), size_2x2,
            pixels_2x2},
           {"ICO bitmap with a mask", ico(2, 2, 32, bitmap(32, bgr0, top_left_mask)), size_2x2,
            masked},
       }) {
    SCOPED_TRACE(c.name);
    const auto [size, rgba] = round_trip("from_bytes", object{{"bytes", json_bytes(c.file)}});
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(rgba, c.rgba);
  }
  // The bytes may come as the call's raw body too.
  EXPECT_EQ(round_trip("from_bytes", png).second, pixels_2x2);
}

TEST_F(ImageModuleTest, FromBytesRefusesWhatItCannotDecode) {
  const Bytes png = encode_png(2, 2, pixels_2x2);
  Bytes ico_cut_short = ico(2, 2, 32, png);
  // The entry still declares the full PNG size from offset 22, so it now reaches one byte past the
  // end.
  ico_cut_short.pop_back();
  struct Case {
    std::string name;
    Bytes file;
    std::string error_start;
  };
  // Bytes that are not taken for an ICO go to the PNG decoder, which is why even empty input is
  // reported as not being a PNG. The 16385-pixel row is a well-formed PNG, so only the side limit
  // can refuse it.
  for (const Case& c : std::vector<Case>{
           {"not an image", {'G', 'I', 'F', '8'}, "the bytes are not a PNG image: "},
           {"empty", {}, "the bytes are not a PNG image: "},
           {"cut short", Bytes(png.begin(), png.begin() + png.size() / 2),
            "the bytes are not a PNG image: "},
           {"too wide", encode_png(16385, 1, Bytes(16385, 0), PNG_FORMAT_GRAY),
            "an image of 16385 x 1 is larger than the limit of 16384 pixels a side"},
           {"24-bit ICO", ico(2, 2, 24, bitmap(24, Bytes(12, 0), Bytes(8, 0))),
            "the bytes are not a usable ICO image: only 32-bit uncompressed bitmap entries are "
            "read, this one has 24 bits per pixel"},
           {"ICO entry past the end", ico_cut_short,
            "the bytes are not a usable ICO image: an entry lies outside the file"},
           {"ICO without entries",
            {0, 0, 1, 0, 0, 0},
            "the bytes are not a usable ICO image: it holds no entry"},
       }) {
    SCOPED_TRACE(c.name);
    const std::string error =
        call_module(*module, "from_bytes", object{{"bytes", json_bytes(c.file)}}).failure();
    // A text ending in ": " is followed by the decoder's reason; the others are whole.
    if (c.error_start.ends_with(": ")) {
      EXPECT_TRUE(error.starts_with(c.error_start)) << error;
      EXPECT_GT(error.size(), c.error_start.size()) << error;
    } else {
      EXPECT_EQ(error, c.error_start);
    }
  }
  EXPECT_EQ(table->size(), 0u);
}

TEST_F(ImageModuleTest, FromPathReadsRegularFilesOnly) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir =
      fs::temp_directory_path() / ("image_module_test." + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "picture.png";
  {
    const Bytes png = encode_png(2, 2, pixels_2x2);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the module reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  EXPECT_EQ(round_trip("from_path", object{{"path", file.string()}}).second, pixels_2x2);

  const fs::path fifo = dir / "pipe";
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so the
  // module has to refuse it without waiting.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir / "big.png";
  // resize_file works on an existing file, so an empty one is created first.
  std::ofstream(big).close();
  fs::resize_file(big, max_image_file + 1);  // sparse: no disk is used

  const auto refused = [](const fs::path& path, const std::string& why) {
    return "cannot read the image file `" + path.string() + "`: " + why;
  };
  struct Case {
    std::string path;
    std::string error;
  };
  // The over-long file is one byte past the limit: 67108864 + 1 = 67108865. The relative path is
  // refused for its form, before it matters whether such a file exists.
  for (const Case& c : std::vector<Case>{
           {"picture.png", refused("picture.png", "the path must be absolute")},
           {dir.string(), refused(dir, "it is not a regular file")},
           {fifo.string(), refused(fifo, "it is not a regular file")},
           {(dir / "missing.png").string(),
            refused(dir / "missing.png", "No such file or directory")},
           {big.string(), refused(big, "it holds 67108865 bytes, more than the limit of 67108864")},
       }) {
    EXPECT_EQ(call_module(*module, "from_path", object{{"path", c.path}}).failure(), c.error);
  }
  fs::remove_all(dir);
}

TEST_F(ImageModuleTest, ReadingNeedsAnImageOfTheCallersWindow) {
  const auto rid =
      call_module(*module, "new", object{{"rgba", array{1, 2, 3, 4}}, {"width", 1}, {"height", 1}})
          .json();
  // The same `rid` is valid for the window that made the image; only the caller differs here.
  EXPECT_EQ(call_module(*module, "size", object{{"rid", rid}}, "other").failure(),
            "resource " + std::to_string(rid.to_number<int>()) + " belongs to another window");
  // The third argument is the kind as it appears in messages, article included, and it alone marks
  // this plain int as not being an image.
  const Rid menu = table->add("main", std::make_shared<int>(0), "a menu");
  EXPECT_EQ(call_module(*module, "rgba", object{{"rid", menu}}).failure(),
            "resource " + std::to_string(menu) + " is a menu, not an image");
  // An unknown command is left untaken, which is a different outcome from a command that is taken
  // and then fails.
  EXPECT_FALSE(call_module(*module, "to_png", object{}).taken);
}

}  // namespace
}  // namespace casement::modules
