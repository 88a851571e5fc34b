#include "casement/async.hpp"

#include <exception>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "casement/diagnostics.hpp"

namespace casement {
namespace {

boost::asio::thread_pool& pool() {
  static boost::asio::thread_pool workers;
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
