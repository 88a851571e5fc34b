#include "casement/fatal.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/thread.hpp"

namespace casement {
namespace {

const std::thread::id g_main_thread = std::this_thread::get_id();

[[noreturn]] void on_terminate() {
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
  std::_Exit(fatal_exit_status);
}

}  // namespace

bool is_main_thread() { return std::this_thread::get_id() == g_main_thread; }

std::string current_thread_name() {
  if (is_main_thread()) return "main";
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0')
    return "<unnamed>";
  return name;
}

void install_fatal_handler() {
  static std::once_flag once;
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
  std::exit(fatal_exit_status);
}

}  // namespace casement
