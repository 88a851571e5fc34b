#pragma once

#include "casement/window_entry.hpp"
#include "core/backend.hpp"

namespace casement {

// The settings the backend applies for `entry`: its size clamped to its limits and, when the
// entry asks to be centred, its position on `primary`.
WindowSettings resolve_window(const WindowEntry& entry, const MonitorInfo& primary);

}  // namespace casement
