/*
 * Equates the UI thread with the main thread and, unless NDEBUG is defined, aborts a call from
 * elsewhere after printing the function and thread.
 */
#include "core/ui_thread.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/thread.hpp"

namespace casement {

bool on_ui_thread() { return is_main_thread(); }

#ifndef NDEBUG
void require_ui_thread(std::source_location where) {
  if (on_ui_thread()) return;
  std::fprintf(stderr, "casement: %s must run on the UI thread, but ran on thread '%s'\n",
               where.function_name(), current_thread_name().c_str());
  std::fflush(stderr);
  std::abort();
}
#endif

}  // namespace casement
