#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace casement {

/// Something that happened to a window, as its listeners see it.
struct WindowEvent {
  /// What happened, and which of the other members it fills in.
  enum class Kind {
    close_requested,  ///< the user asked to close it; see prevent_close()
    destroyed,        ///< the window is gone
    focused,          ///< it took the keyboard focus
    blurred,          ///< it lost the keyboard focus
    moved,            ///< x, y: the client area's new position in physical pixels
    resized,          ///< width, height: the client area's new size in physical pixels
    scale_changed,    ///< scale: the new factor
    theme_changed,    ///< dark: whether the window now shows a dark theme
    page_changed,     ///< its web view shows a new page: what the old one asked for is void
    drag_enter,       ///< files dragged over the web view: paths, x, y
    drag_over,        ///< the drag moved: x, y
    drag_drop,        ///< the files were dropped: paths, x, y
    drag_leave        ///< the drag left, or was cancelled
  };

  /// An event of `kind`; the members the constructor does not take are set afterwards.
  explicit WindowEvent(Kind kind, std::vector<std::string> paths = {}, std::int64_t x = 0,
                       std::int64_t y = 0)
      : kind(kind), paths(std::move(paths)), x(x), y(y) {}

  Kind kind;                       ///< what happened
  std::vector<std::string> paths;  ///< drag enter and drop: the dragged files
  std::int64_t x = 0;              ///< drags: the pointer in web view coordinates, truncated
  std::int64_t y = 0;              ///< as `x`
  std::uint32_t width = 0;         ///< resized: the new width
  std::uint32_t height = 0;        ///< resized: the new height
  double scale = 1;                ///< scale changed: the new factor
  bool dark = false;               ///< theme changed: whether it is now dark

  /// Close requests only: keeps the window open (a page that subscribed decides instead).
  void prevent_close() { m_close_prevented = true; }
  /// Whether a listener kept the window open.
  bool close_prevented() const { return m_close_prevented; }

 private:
  bool m_close_prevented = false;
};

/// Called on the UI thread for each event of the window it listens to.
using WindowListener = std::function<void(WindowEvent&)>;

}  // namespace casement
