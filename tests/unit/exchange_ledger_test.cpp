#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "core/exchange_ledger.hpp"

namespace casement {
namespace {

using Respond = std::function<void(int)>;

void expect_counts(const ExchangeLedger& books, Exchange kind, ExchangeCounts expected) {
  const ExchangeCounts counts = books.counts(kind);
  EXPECT_EQ(
      std::tie(counts.received, counts.answered, counts.answered_again, counts.waiting),
      std::tie(expected.received, expected.answered, expected.answered_again, expected.waiting))
      << static_cast<int>(kind);
}

// A request answered once, one answered twice (its responder copied and both copies called) and
// one not answered yet, each kind in books of its own; every answer still reaches the page.
TEST(ExchangeLedger, TellsRequestsAnsweredOnceFromThoseAnsweredTwiceOrNotAtAll) {
  const auto books = std::make_shared<ExchangeLedger>();
  std::vector<int> delivered;
  const Respond deliver = [&](int answer) { delivered.push_back(answer); };

  books->track(Exchange::bridge_request, deliver)(1);
  const Respond twice = books->track(Exchange::bridge_request, deliver);
  Respond copy = twice;
  twice(2);
  copy(3);
  const Respond waiting = books->track(Exchange::bridge_request, deliver);
  books->track(Exchange::file, deliver)(4);

  EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3, 4}));
  expect_counts(*books, Exchange::bridge_request, {3, 2, 1, 1});
  expect_counts(*books, Exchange::file, {1, 1, 0, 0});
  expect_counts(*books, Exchange::bridge_message, {0, 0, 0, 0});
  waiting(5);
  expect_counts(*books, Exchange::bridge_request, {3, 3, 1, 0});
}

// Answers given on other threads while the books are read, and answers that outlive every
// other holder of the books.
TEST(ExchangeLedger, KeepsItsBooksAcrossThreadsAndForAnswersThatComeLast) {
  auto books = std::make_shared<ExchangeLedger>();
  std::vector<Respond> pending;
  for (int i = 0; i < 4000; ++i)
    pending.push_back(books->track(Exchange::bridge_message, Respond([](int) {})));
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < pending.size(); i += 4) pending[i](0);
    });
  while (books->counts(Exchange::bridge_message).waiting > 0) std::this_thread::yield();
  for (auto& worker : workers) worker.join();
  expect_counts(*books, Exchange::bridge_message, {4000, 4000, 0, 0});

  bool delivered = false;
  Respond last = books->track(Exchange::file, Respond([&](int) { delivered = true; }));
  books.reset();
  last(0);
  EXPECT_TRUE(delivered);
}

}  // namespace
}  // namespace casement
