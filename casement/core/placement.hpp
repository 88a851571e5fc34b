#pragma once

#include <cstdint>
#include <optional>

namespace casement {

// A display's work area (without panels and docks), in device pixels, origin top-left.
struct WorkArea {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The primary display as the window placement needs it.
struct MonitorInfo {
  WorkArea work_area;
  double scale = 1;
};

// A window's client rectangle in logical pixels.
struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A width and a height in logical pixels.
struct LogicalSize {
  double width = 0;
  double height = 0;
};

// A window's requested client size with its optional minimum and maximum.
struct SizeRequest {
  double width = 0;
  double height = 0;
  std::optional<double> min_width, min_height, max_width, max_height;
};

// The client size after clamping to the minimum, then the maximum.
LogicalRect clamped_size(const SizeRequest& size);

// Centres a client area of `size` on `monitor`: the arithmetic runs in device pixels with
// truncating division and the result is given back in logical pixels. A work area smaller than
// the window gives negative offsets; nothing is shrunk to fit.
LogicalRect centred(const SizeRequest& size, const MonitorInfo& monitor);

}  // namespace casement
