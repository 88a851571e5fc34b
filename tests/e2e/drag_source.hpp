#pragma once

#include <string>
#include <vector>

#include "harness.hpp"

namespace e2e {

// A file offered for dragging by another X client, as a file manager offers one over XDND
// (`file_drag_source.cpp`): a window at the screen's top-left corner, away from the window under
// test, with a box filling it; or a text offered as text/plain only, as an editor drags a
// selection. Ended when destroyed.
class DragSource {
 public:
  enum class Offer { file, text };
  // `what` is the file's path, or the text.
  explicit DragSource(const std::string& what, Offer offer = Offer::file)
      : m_process(offer == Offer::text
                      ? std::vector<std::string>{E2E_FILE_DRAG_SOURCE, "--text", what}
                      : std::vector<std::string>{E2E_FILE_DRAG_SOURCE, what}) {}
  // Waits until the window manager has mapped the window in its corner.
  bool show() {
    XSession x;
    const Window window = x.wait_for_window("Drag source");
    if (!window) return false;
    return wait_until([&] {
      m_box = x.client_rect(window);
      return m_box.x < 100 && m_box.y < 100 && m_box.width > 0;
    });
  }
  // The box in root coordinates, once shown.
  const Rect& box() const { return m_box; }
  // Waits until a drag has started from the box.
  bool wait_for_drag_begin(std::chrono::milliseconds timeout = 20s) {
    return wait_until(
        [this] { return m_process.stderr_text().find("drag-begin") != std::string::npos; },
        timeout);
  }
  // What the source has written, for failure messages.
  std::string output() { return m_process.stderr_text(); }

 private:
  Process m_process;
  Rect m_box;
};

// Button 1 of the pointer, pressed and released through the X server; released at the end in
// any case, since a drag left under way would hold the pointer and keyboard from the tests after.
struct HeldButton {
  XSession& x;
  bool down = false;
  void press(bool pressed) {
    x.button(1, pressed);
    down = pressed;
  }
  ~HeldButton() {
    if (down) x.button(1, false);
  }
};

}  // namespace e2e
