/*
 * Translates a window entry into the settings a backend applies. Size and position are worked out
 * first, from the entry's size requests and the monitor, then the limits, and the remaining
 * options are carried over one to one.
 */
#include "core/window_settings.hpp"

#include <limits>

namespace casement {

WindowSettings resolve_window(const WindowEntry& entry, const MonitorInfo& primary) {
  WindowSettings s;
  s.title = entry.title;
  const SizeRequest size{entry.width,      entry.height,    entry.min_width,
                         entry.min_height, entry.max_width, entry.max_height};
  // Centring wins over a given x and y. Without it, a position counts only when both are present;
  // a lone x or y is ignored.
  if (entry.center) {
    s.rect = centred(size, primary);
    s.positioned = true;
  } else {
    s.rect = clamped_size(size);
    if (entry.x && entry.y) {
      s.rect.x = *entry.x;
      s.rect.y = *entry.y;
      s.positioned = true;
    }
  }
  // A limit given for one side only leaves the other side free.
  constexpr double unbounded = std::numeric_limits<double>::infinity();
  // A minimum width of 300 alone gives {300, 0}, and a maximum height of 600 alone gives
  // {infinity, 600}. With neither side given, the limit is left unset.
  if (entry.min_width || entry.min_height)
    s.min_size = LogicalSize{entry.min_width.value_or(0), entry.min_height.value_or(0)};
  if (entry.max_width || entry.max_height)
    s.max_size =
        LogicalSize{entry.max_width.value_or(unbounded), entry.max_height.value_or(unbounded)};
  s.resizable = entry.resizable;
  s.maximizable = entry.maximizable;
  s.minimizable = entry.minimizable;
  s.decorations = entry.decorations;
  s.closable = entry.closable;
  s.always_on_top = entry.always_on_top;
  s.always_on_bottom = entry.always_on_bottom;
  s.skip_taskbar = entry.skip_taskbar;
  s.focusable = entry.focusable;
  s.focus = entry.focus;
  s.maximized = entry.maximized;
  s.fullscreen = entry.fullscreen;
  s.visible = entry.visible;
  s.drag_drop = entry.drag_drop_enabled;
  // The entry states this one as a negative, so it is inverted.
  s.javascript = !entry.javascript_disabled;
  s.user_agent = entry.user_agent;
  s.incognito = entry.incognito;
  s.data_directory = entry.data_directory;
  return s;
}

}  // namespace casement
