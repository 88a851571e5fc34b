#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace casement {

// Something that happened to a window, as its listeners see it.
struct WindowEvent {
  enum class Kind { close_requested, destroyed, drag_enter, drag_over, drag_drop, drag_leave };

  explicit WindowEvent(Kind kind, std::vector<std::string> paths = {}, std::int64_t x = 0,
                       std::int64_t y = 0)
      : kind(kind), paths(std::move(paths)), x(x), y(y) {}

  Kind kind;
  std::vector<std::string> paths;  // drag enter and drop: the dragged files
  std::int64_t x = 0;              // drags: the pointer in web view coordinates, truncated
  std::int64_t y = 0;

  // Close requests only: keeps the window open (a page that subscribed decides instead).
  void prevent_close() { m_close_prevented = true; }
  bool close_prevented() const { return m_close_prevented; }

 private:
  bool m_close_prevented = false;
};

// Called on the UI thread for each event of the window it listens to.
using WindowListener = std::function<void(WindowEvent&)>;

}  // namespace casement
