// The icon maker (tools/icon_gen), run as the build runs it on source images written here.
#include <png.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Runs the icon tool as a child process on images the tests paint themselves, and judges it by
// exit status, printed text and the pixels it writes. A test paints a source into a directory of
// its own, names it on the command line and, where icons are expected, decodes them with libpng to
// compare with computed values. Images are held as tightly packed rows of four bytes a pixel, so
// PNG and raw output can be compared byte for byte.
struct Pixels {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  // Widened to size_t before multiplying, so large images do not wrap at 32 bits. In a 300-wide
  // image, pixel (2, 1) starts at byte (300 + 2) * 4 = 1208. There is no bounds check: callers
  // confirm the size first.
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return &rgba[(std::size_t(y) * width + x) * 4];
  }
};

class IconGen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of one another's
    // files.
    m_dir = std::filesystem::temp_directory_path() /
            ("icon-gen-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string path(const std::string& name) const { return (m_dir / name).string(); }

  // A source image whose pixel (x, y) is `colour(x, y)`.
  template <class Colour>
  std::string source(std::uint32_t width, std::uint32_t height, Colour colour) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        auto [r, g, b, a] = colour(x, y);
        rgba.insert(rgba.end(), {r, g, b, a});
      }
    // Zeroed first, as libpng's simplified interface needs a null `opaque` and a set version
    // before its first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // The name is fixed, so a second call in one test overwrites the first image; run the tool on
    // one before painting the next.
    const auto file = path("source.png");
    EXPECT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr));
    return file;
  }

  static Pixels read_png(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Pixels out;
    // A file that cannot be read gives a width and height of 0, which the caller's size check
    // turns into a failure.
    if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which derives the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return {};
    out.width = image.width;
    out.height = image.height;
    return out;
  }

  // The exit status and what the tool printed.
  static std::pair<int, std::string> run(const std::string& arguments) {
    // The shell splits this text, so paths passed in must hold no spaces. Standard error is merged
    // in to let tests search the messages.
    const std::string command = std::string(ICON_GEN_PATH) + " " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    char buffer[512];
    while (auto n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A tool ended by a signal gives -1, which matches neither the 0 nor the 1 the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }

  std::filesystem::path m_dir;
};

using Rgba = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>;

TEST_F(IconGen, RefusesASourceThatIsNotASquarePngOfTheLeastSize) {
  const auto grey = [](std::uint32_t, std::uint32_t) { return Rgba{128, 128, 128, 255}; };
  struct Case {
    std::uint32_t width, height;
    std::string expected;  // empty: the icons are made
  };
  const std::vector<Case> cases = {
      {256, 256, ""},
      {300, 300, ""},
      {300, 256, "is 300x256 pixels: the application's icon must be a square PNG of 256 pixels"},
      {256, 300, "is 256x300 pixels"},
      {255, 255, "is 255x255 pixels"},
      {128, 128, "is 128x128 pixels"},
  };
  for (const auto& c : cases) {
    const auto file = source(c.width, c.height, grey);
    auto [status, output] = run("--source " + file + " --min-size 256 --png 32 " + path("32.png"));
    if (c.expected.empty()) {
      EXPECT_EQ(status, 0) << c.width << "x" << c.height << ": " << output;
    } else {
      EXPECT_EQ(status, 1) << c.width << "x" << c.height << ": " << output;
      EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
  }
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool starts.
  std::ofstream(path("text.png")) << "not an image";
  auto [status, output] = run("--source " + path("text.png") + " --png 32 " + path("32.png"));
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("not a PNG image"), std::string::npos) << output;
}

// A 300-pixel source, opaque red on the left of x = 150 and transparent green on the right:
// the column of each icon that straddles the edge is partly transparent, and still red, as a
// transparent pixel has no colour to lend. The raw pixels are the PNG's.
TEST_F(IconGen, AveragesEachIconOverTheSourceWeightedByOpacity) {
  const auto file = source(300, 300, [](std::uint32_t x, std::uint32_t) {
    return x < 150 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0};
  });
  auto [status, output] =
      run("--source " + file + " --png 32 " + path("32.png") + " --png 7 " + path("7.png") +
          " --png 300 " + path("300.png") + " --rgba 7 " + path("7.rgba"));
  ASSERT_EQ(status, 0) << output;
  for (std::uint32_t size : {7u, 32u, 300u}) {
    const auto icon = read_png(path(std::to_string(size) + ".png"));
    // Fatal, because the loops below index the pixels by `size`.
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    for (std::uint32_t x = 0; x < size; ++x) {
      // The share of this column's source span that lies left of 150. At 7 pixels a column spans
      // 42.86 source pixels; column 3 starts at 128.57, so 21.43 / 42.86 = 0.5 and alpha is about
      // 127.5, hence the tolerance of 1. At 32 pixels the edge falls exactly between columns 15
      // and 16.
      const double covered =
          std::clamp(150.0 - x * 300.0 / size, 0.0, 300.0 / size) / (300.0 / size);
      for (std::uint32_t y = 0; y < size; ++y) {
        const auto* p = icon.at(x, y);
        EXPECT_NEAR(p[3], covered * 255, 1) << size << " px, at " << x << "," << y;
        if (p[3] > 0) {
          EXPECT_EQ(p[0], 255) << size << " px, at " << x << "," << y;
          EXPECT_EQ(p[1], 0) << size << " px, at " << x << "," << y;
        }
      }
    }
  }
  std::ifstream raw(path("7.rgba"), std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(raw), {});
  // Comparing whole vectors checks the length too: 7 * 7 * 4 = 196 bytes, with no header.
  EXPECT_EQ(bytes, read_png(path("7.png")).rgba);
}

TEST_F(IconGen, RefusesToEnlarge) {
  const auto file = source(256, 256, [](std::uint32_t, std::uint32_t) {
    return Rgba{1, 2, 3, 255};
  });
  auto [status, output] = run("--source " + file + " --png 512 " + path("512.png"));
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("larger than the source"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(path("512.png")));
}

}  // namespace
