/*
 * Clamps a requested window size and centres it in a display's work area.
 */
#include "core/placement.hpp"

#include <algorithm>
#include <cmath>

namespace casement {

LogicalRect clamped_size(const SizeRequest& size) {
  double width = size.width;
  double height = size.height;
  // The maximum is applied last and wins a conflict: minimum 500 with maximum 400 gives 400.
  if (size.min_width) width = std::max(width, *size.min_width);
  if (size.min_height) height = std::max(height, *size.min_height);
  if (size.max_width) width = std::min(width, *size.max_width);
  if (size.max_height) height = std::min(height, *size.max_height);
  return {0, 0, width, height};
}

LogicalRect centred(const SizeRequest& size, const MonitorInfo& monitor) {
  // A scale of zero or less counts as 1, so the divisions below stay defined.
  const double s = monitor.scale > 0 ? monitor.scale : 1;
  LogicalRect rect = clamped_size(size);
  // std::llround rounds halves away from zero.
  const std::int64_t device_width = std::llround(rect.width * s);
  const std::int64_t device_height = std::llround(rect.height * s);
  const WorkArea& area = monitor.work_area;
  // At scale 2, a width of 800 takes 1600 device pixels; in an area 2880 wide starting at 0, x is
  // 640, or 320 logical.
  const std::int64_t x = (area.width - device_width) / 2 + area.x;
  const std::int64_t y = (area.height - device_height) / 2 + area.y;
  rect.x = static_cast<double>(x) / s;
  rect.y = static_cast<double>(y) / s;
  return rect;
}

}  // namespace casement
