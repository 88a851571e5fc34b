#include "casement/async.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace casement {
namespace {

boost::asio::thread_pool& pool() {
  static boost::asio::thread_pool workers;
  return workers;
}

}  // namespace

void spawn(std::function<void()> task) { boost::asio::post(pool(), std::move(task)); }

}  // namespace casement
