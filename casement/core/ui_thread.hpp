#pragma once

#include <source_location>

// The UI thread: the process's main thread, which runs the event loop and owns every window,
// web view, menu and the dispatcher.
namespace casement {

// Whether the caller runs on the UI thread.
bool on_ui_thread();

// Stops the process with a message naming the calling function when it does not run on the UI
// thread. Checked in debug and sanitizer builds; free in optimised ones.
#ifdef NDEBUG
inline void require_ui_thread(std::source_location = std::source_location::current()) {}
#else
void require_ui_thread(std::source_location where = std::source_location::current());
#endif

}  // namespace casement
