#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace casement {

// Something that happened to a window, as its listeners see it.
struct WindowEvent {
  enum class Kind {
    close_requested,
    destroyed,
    focused,
    blurred,
    moved,          // x, y: the client area's new position in physical pixels
    resized,        // width, height: the client area's new size in physical pixels
    scale_changed,  // scale: the new factor
    theme_changed,  // dark: whether the window now shows a dark theme
    page_changed,   // its web view shows a new page: what the old one asked for is void
    drag_enter,
    drag_over,
    drag_drop,
    drag_leave
  };

  explicit WindowEvent(Kind kind, std::vector<std::string> paths = {}, std::int64_t x = 0,
                       std::int64_t y = 0)
      : kind(kind), paths(std::move(paths)), x(x), y(y) {}

  Kind kind;
  std::vector<std::string> paths;  // drag enter and drop: the dragged files
  std::int64_t x = 0;              // drags: the pointer in web view coordinates, truncated
  std::int64_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1;
  bool dark = false;

  // Close requests only: keeps the window open (a page that subscribed decides instead).
  void prevent_close() { m_close_prevented = true; }
  bool close_prevented() const { return m_close_prevented; }

 private:
  bool m_close_prevented = false;
};

// Called on the UI thread for each event of the window it listens to.
using WindowListener = std::function<void(WindowEvent&)>;

}  // namespace casement
