#include "core/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "casement/fatal.hpp"

namespace casement {
namespace {

struct ThreadStart {
  std::string name;
  const std::function<void()>* body;
  bool succeeded = false;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  // Thread names are limited to 15 bytes by the kernel.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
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

std::string mebibytes(std::size_t bytes) {
  return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + "MiB"
                                    : std::to_string(bytes) + " bytes";
}

}  // namespace

bool run_on_thread(const std::string& name, std::size_t stack_bytes,
                   const std::function<void()>& body) {
  ThreadStart start{name, &body};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // An explicit stack size: any default from the environment (ulimit -s) is not used.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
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
