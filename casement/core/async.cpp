#include "casement/async.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "casement/diagnostics.hpp"

namespace casement {
namespace {

// Two workers per hardware thread, as the pool's own default, but no more than four: enough to
// decompress a page's large files side by side while a command waits on a program it started.
// The default alone would make dozens of threads on a large machine's first task and leave
// them idle.
std::size_t worker_count() {
  return std::clamp<std::size_t>(2 * std::size_t{std::thread::hardware_concurrency()}, 2, 4);
}

boost::asio::thread_pool& pool() {
  static boost::asio::thread_pool workers(worker_count());
  return workers;
}

}  // namespace

void spawn(std::function<void()> task) {
  boost::asio::post(pool(), [task = std::move(task)]() mutable {
    // A failure stays with its task: the worker goes on, and so does the program.
    try {
      task();
    } catch (const std::exception& failure) {
      if (diagnosing(DiagnosticLevel::error))
        diagnose(DiagnosticLevel::error, std::string("a worker task failed: ") + failure.what());
    } catch (...) {
      diagnose(DiagnosticLevel::error, "a worker task failed");
    }
    // Dropping the task drops what it held, here: a call it left unanswered is answered for it.
    task = nullptr;
  });
}

}  // namespace casement
