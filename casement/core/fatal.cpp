/*
 * Reports failures on stderr and ends the process with one exit status. The terminate handler
 * names the failing thread and passes its exception to the report writer, which returns to its
 * caller; the two exit functions print only their message.
 */
#include "casement/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/thread.hpp"

namespace casement {
namespace {

[[noreturn]] void on_terminate() {
  // Null when terminate was called directly, with no exception being handled.
  if (auto failure = std::current_exception()) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      write_failure_report(e);
    } catch (...) {
      write_failure_report(Unrecoverable("unknown exception"));
    }
  } else {
    std::fprintf(stderr, "thread '%s' failed: terminate called without an exception\n",
                 current_thread_name().c_str());
  }
  std::fflush(stderr);
  // Skips atexit handlers and static destructors, which other threads may still depend on.
  std::_Exit(fatal_exit_status);
}

}  // namespace

void install_fatal_handler() {
  static std::once_flag once;
  // Repeated calls leave alone a terminate handler that was set after the first.
  std::call_once(once, [] { std::set_terminate(on_terminate); });
}

void write_failure_report(const std::exception& failure) {
  const auto name = current_thread_name();
  if (auto* u = dynamic_cast<const Unrecoverable*>(&failure)) {
    std::fprintf(stderr, "thread '%s' failed at %s:%u:\n%s\n", name.c_str(), u->where().file_name(),
                 static_cast<unsigned>(u->where().line()), u->what());
  } else {
    std::fprintf(stderr, "thread '%s' failed:\n%s\n", name.c_str(), failure.what());
  }
  std::fflush(stderr);
}

void fatal_exit(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Unlike _Exit below, this runs atexit handlers and static destructors first.
  std::exit(fatal_exit_status);
}

void fatal_exit_now(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(fatal_exit_status);
}

}  // namespace casement
