/*
 * Runs a body on a new pthread with a chosen stack size and waits for it, and tells which thread
 * is running and under what name. A ThreadStart carries the name and body in and the success flag
 * out; an exception from the body ends on the new thread as a written report, so the caller learns
 * of it only through that flag.
 */
#include "core/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <thread>

#include "casement/fatal.hpp"

namespace casement {
namespace {

// Static initialisation runs on the process's main thread.
const std::thread::id g_main_thread = std::this_thread::get_id();

// Lives in run_on_thread's frame: the join there keeps it valid while the thread uses it and makes
// the flag's final value visible to the caller.
struct ThreadStart {
  std::string name;
  const std::function<void()>* body;
  bool succeeded = false;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  name_this_thread(start->name);
  try {
    (*start->body)();
    start->succeeded = true;
  } catch (const std::exception& e) {
    write_failure_report(e);
  } catch (...) {
    write_failure_report(Unrecoverable("unknown exception"));
  }
  return nullptr;
}

// Only whole multiples are shortened: 8388608 gives "8MiB", 1000000 gives "1000000 bytes".
std::string mebibytes(std::size_t bytes) {
  return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + "MiB"
                                    : std::to_string(bytes) + " bytes";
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

// Linux refuses a longer name outright instead of shortening it, hence the cut.
void name_this_thread(const std::string& name) {
#if defined(__APPLE__)
  pthread_setname_np(name.c_str());
#else
  // Linux keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
}

bool run_on_thread(const std::string& name, std::size_t stack_bytes,
                   const std::function<void()>& body) {
  ThreadStart start{name, &body};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // An explicit stack size: any default from the environment (ulimit -s) is not used.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // Pthread calls return their error number, so rc also carries a rejected stack size to the throw
  // below.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    throw Unrecoverable("unable to create thread with " + mebibytes(stack_bytes) +
                        " stack: " + std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  return start.succeeded;
}

}  // namespace casement
