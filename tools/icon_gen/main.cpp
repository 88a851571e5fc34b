// Makes an application's icons from its one source image: PNG files of the sizes the desktop's
// icon theme asks for and the raw RGBA pixels the window and About icon are built from.
//
//   icon_gen --source <icon.png> --min-size <pixels> [--png <size> <out.png>]...
//            [--rgba <size> <out.rgba>]...
//
// The source must be a square PNG of at least --min-size pixels: the icons are only ever made
// smaller, so none is a blurred enlargement. Each is averaged over the source pixels it covers,
// with the colours weighted by their opacity, so a transparent pixel lends no colour to the
// edge beside it.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Image {
  std::uint32_t size = 0;     // width and height
  std::vector<float> pixels;  // premultiplied RGBA, 0 to 1, row by row
};

struct Output {
  std::uint32_t size;
  std::string path;
  bool raw;
};

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

Image read_source(const std::string& path, std::uint32_t min_size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    fail(path + ": not a PNG image (" + image.message + ")");
  if (image.width != image.height || image.width < min_size) {
    png_image_free(&image);
    fail(path + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
         " pixels: the application's icon must be a square PNG of " + std::to_string(min_size) +
         " pixels or more");
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
    fail(path + ": " + image.message);

  Image out;
  out.size = image.width;
  out.pixels.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const float alpha = bytes[i + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) out.pixels[i + c] = bytes[i + c] / 255.0f * alpha;
    out.pixels[i + 3] = alpha;
  }
  return out;
}

// One pass of the area average: `lines` lines of `from` pixels each become lines of `to`
// pixels, written transposed (pixel x of line l becomes pixel l of line x), so that a second
// pass shrinks the other axis and turns the image back.
std::vector<float> shrink_transposed(const std::vector<float>& in, std::uint32_t lines,
                                     std::uint32_t from, std::uint32_t to) {
  std::vector<float> out(std::size_t(to) * lines * 4, 0.0f);
  const double scale = double(from) / to;
  for (std::uint32_t line = 0; line < lines; ++line) {
    for (std::uint32_t x = 0; x < to; ++x) {
      const double begin = x * scale, end = (x + 1) * scale;
      double sum[4] = {};
      for (auto s = std::uint32_t(begin); s < from && s < end; ++s) {
        const double weight = std::min<double>(end, s + 1) - std::max<double>(begin, s);
        const float* p = &in[(std::size_t(line) * from + s) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += weight * p[c];
      }
      float* q = &out[(std::size_t(x) * lines + line) * 4];
      for (int c = 0; c < 4; ++c) q[c] = float(sum[c] / scale);
    }
  }
  return out;
}

// The image averaged down to `size` pixels, as 8-bit RGBA without premultiplication.
std::vector<std::uint8_t> resized(const Image& source, std::uint32_t size) {
  auto half = shrink_transposed(source.pixels, source.size, source.size, size);
  auto pixels = shrink_transposed(half, size, source.size, size);
  std::vector<std::uint8_t> bytes(pixels.size());
  const auto to_byte = [](float v) {
    return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const float alpha = pixels[i + 3];
    for (int c = 0; c < 3; ++c) bytes[i + c] = alpha > 0 ? to_byte(pixels[i + c] / alpha) : 0;
    bytes[i + 3] = to_byte(alpha);
  }
  return bytes;
}

void write_png(const std::string& path, std::uint32_t size, const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr))
    fail(path + ": " + image.message);
}

void write_raw(const std::string& path, const std::vector<std::uint8_t>& rgba) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
  if (!out.flush()) fail(path + ": " + std::strerror(errno));
}

std::uint32_t size_arg(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 4096)
    fail("invalid size `" + std::string(text) + "`");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string source;
    std::uint32_t min_size = 1;
    std::vector<Output> outputs;
    for (int i = 1; i < argc; ++i) {
      const std::string_view flag = argv[i];
      const auto value = [&]() -> std::string_view {
        if (++i >= argc) fail(std::string(flag) + " needs a value");
        return argv[i];
      };
      if (flag == "--source") {
        source = value();
      } else if (flag == "--min-size") {
        min_size = size_arg(value());
      } else if (flag == "--png" || flag == "--rgba") {
        auto size = size_arg(value());
        outputs.push_back({size, std::string(value()), flag == "--rgba"});
      } else {
        fail("unknown option " + std::string(flag));
      }
    }
    if (source.empty() || outputs.empty())
      fail("usage: icon_gen --source <png> --png <size> <out>...");
    const auto image = read_source(source, min_size);
    for (const auto& output : outputs) {
      if (output.size > image.size)
        fail(output.path + ": " + std::to_string(output.size) +
             " pixels is larger than the source");
      auto rgba = resized(image, output.size);
      output.raw ? write_raw(output.path, rgba) : write_png(output.path, output.size, rgba);
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "icon_gen: " << error.what() << "\n";
    return 1;
  }
}
