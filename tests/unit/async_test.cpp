#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "casement/async.hpp"
#include "casement/command.hpp"
#include "casement/diagnostics.hpp"

namespace casement {
namespace {

using namespace std::chrono_literals;

// The text of the reply a responder sends, delivered to a future.
Responder answering(std::shared_ptr<std::promise<std::string>> answer) {
  return Responder([answer](CallReply reply) {
    if (const auto* failure = std::get_if<CallReply::Failure>(&reply.value))
      answer->set_value("failed: " + std::string(failure->value.as_string()));
    else
      answer->set_value(std::get<CallReply::Json>(reply.value).text);
  });
}

TEST(Async, ATaskThatThrowsIsReportedItsCallAnsweredAndTheWorkersGoOn) {
  auto report = std::make_shared<std::promise<std::string>>();
  set_diagnostics(DiagnosticLevel::error, [report](DiagnosticLevel, std::string_view text) {
    report->set_value(std::string(text));
  });
  auto thrown = std::make_shared<std::promise<std::string>>();
  // The lambda holds the sole reference to the responder and throws before answering. Destroying
  // the task therefore destroys the responder, and that is what sends unanswered_call_text as a
  // failure.
  spawn([responder = std::make_shared<Responder>(answering(thrown))] {
    throw std::runtime_error("broken");
  });
  auto thrown_answer = thrown->get_future();
  ASSERT_EQ(thrown_answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(thrown_answer.get(), "failed: " + std::string(unanswered_call_text));
  auto reported = report->get_future();
  ASSERT_EQ(reported.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reported.get(), "a worker task failed: broken");
  // The sink goes before more tasks run: its promise takes one value, and a second report would
  // make set_value throw.
  set_diagnostics(DiagnosticLevel::off, nullptr);

  // The pool still takes work, on as many workers as it had.
  for (int i = 0; i < 8; ++i) {
    auto later = std::make_shared<std::promise<std::string>>();
    spawn(
        [responder = std::make_shared<Responder>(answering(later)), i] { responder->resolve(i); });
    auto answer = later->get_future();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answer.get(), std::to_string(i));
  }
}

// A task that waits does not hold up the others, and however many cores the machine has, the
// pool makes only a few threads.
TEST(Async, TasksRunSideBySideOnAFewWorkers) {
  constexpr int tasks = 16;
  struct Seen {
    std::atomic<int> running{0}, most{0}, finished{0};
    std::mutex mutex;
    std::set<std::thread::id> workers;
    std::promise<void> all_done;
  };
  auto seen = std::make_shared<Seen>();
  for (int i = 0; i < tasks; ++i) {
    spawn([seen] {
      const int now = ++seen->running;
      int most = seen->most;
      while (now > most && !seen->most.compare_exchange_weak(most, now)) {
      }
      std::this_thread::sleep_for(20ms);
      --seen->running;
      {
        const std::lock_guard lock(seen->mutex);
        seen->workers.insert(std::this_thread::get_id());
      }
      if (++seen->finished == tasks) seen->all_done.set_value();
    });
  }
  ASSERT_EQ(seen->all_done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_GE(seen->most, 2);
  const std::lock_guard lock(seen->mutex);
  EXPECT_LE(seen->workers.size(), 4u);
}

}  // namespace
}  // namespace casement
