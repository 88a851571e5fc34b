#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace casement {

/// A position in device pixels; a logical length is the physical one divided by the scale
/// factor.
struct PhysicalPosition {
  std::int32_t x = 0;  ///< rightwards from the desktop's origin; negative left of it
  std::int32_t y = 0;  ///< downwards
  /// Both coordinates equal.
  bool operator==(const PhysicalPosition&) const = default;
};

/// A size in device pixels.
struct PhysicalSize {
  std::uint32_t width = 0;   ///< across
  std::uint32_t height = 0;  ///< down
  /// Both lengths equal.
  bool operator==(const PhysicalSize&) const = default;
};

/// One display as the desktop reports it.
struct Monitor {
  std::optional<std::string> name;      ///< as the desktop names it ("HDMI-1" under X11), if at all
  PhysicalPosition position;            ///< its top left corner on the desktop
  PhysicalSize size;                    ///< its whole area
  PhysicalPosition work_area_position;  ///< the display without panels and docks
  PhysicalSize work_area_size;          ///< the size of that area
  double scale_factor = 1;              ///< device pixels per logical pixel
};

/// A window as it is at the moment it was asked about.
struct WindowState {
  std::string label;        ///< the name the window was made with, unique in the application
  std::string title;        ///< the title it shows now
  double scale_factor = 1;  ///< of the display it is on
  PhysicalPosition inner_position;    ///< the client area
  PhysicalPosition outer_position;    ///< the frame, decorations included
  PhysicalSize inner_size;            ///< the client area
  PhysicalSize outer_size;            ///< the frame, decorations included
  bool fullscreen = false;            ///< full screen now
  bool minimized = false;             ///< minimised now
  bool maximized = false;             ///< maximised now
  bool focused = false;               ///< holds the keyboard focus now
  bool decorated = true;              ///< shows the system's title bar and border
  bool resizable = true;              ///< the user may resize it
  bool maximizable = true;            ///< the user may maximise it
  bool minimizable = true;            ///< the user may minimise it
  bool closable = true;               ///< the user may close it
  bool visible = true;                ///< shown, not hidden
  bool enabled = true;                ///< takes input
  bool always_on_top = false;         ///< kept above other windows
  bool dark = false;                  ///< the theme the window shows
  std::optional<Monitor> monitor;     ///< the display that holds most of the window
  PhysicalPosition webview_position;  ///< the web view within the client area
  PhysicalSize webview_size;          ///< the web view's size
};

}  // namespace casement
