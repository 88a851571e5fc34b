#include "casement/async.hpp"

#include <algorithm>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace casement {
namespace {

boost::asio::thread_pool& pool() {
  // Never destroyed: a task still blocked at exit must not hold the process open.
  static auto* instance =
      new boost::asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
  return *instance;
}

}  // namespace

void spawn(std::function<void()> task) { boost::asio::post(pool(), std::move(task)); }

}  // namespace casement
