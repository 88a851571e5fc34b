#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace casement {

// Positions and sizes in device pixels; a logical length is the physical one divided by the
// scale factor.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// One display as the desktop reports it.
struct Monitor {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;  // the display without panels and docks
  PhysicalSize work_area_size;
  double scale_factor = 1;
};

// A window as it is at the moment it was asked about.
struct WindowState {
  std::string label;
  std::string title;
  double scale_factor = 1;
  PhysicalPosition inner_position;  // the client area
  PhysicalPosition outer_position;  // the frame, decorations included
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
  bool dark = false;                  // the theme the window shows
  std::optional<Monitor> monitor;     // the display that holds most of the window
  PhysicalPosition webview_position;  // the web view within the client area
  PhysicalSize webview_size;
};

}  // namespace casement
