/*
 * Drives calls through both transports, scheme requests and script messages, and checks that each
 * gets the right answer on the UI thread. The test's own thread plays the UI thread: answers given
 * elsewhere are queued as tasks, and they take effect when run_posted runs them. Exchange records
 * every answer as one line of text, so both transports can be compared with plain strings. Other
 * tests cover wrong keys, input that does not parse, and entry points called from the wrong
 * thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "casement/async.hpp"
#include "casement/fatal.hpp"
#include "core/bridge/exchange.hpp"
#include "core/bridge/origin.hpp"

namespace casement {
namespace {

namespace json = boost::json;

constexpr std::string_view key = "0123456789abcdefghij";
constexpr std::string_view schemes[] = {"casement", "ipc"};

// Takes its commands: lets the call go unanswered, on the UI thread or on another thread, or
// answers it, at once or from the worker pool.
class Dropper final : public Plugin {
 public:
  std::string_view name() const override { return "test"; }
  bool handle(Invocation& call, std::string_view command) override {
    // Claims the call without touching the responder, which is then destroyed unanswered on the
    // calling thread.
    if (command == "drop") return true;
    if (command == "drop_later") {
      // The whole call moves into the thread and is destroyed there, so the answer for a dropped
      // call starts on another thread. Joining ensures that it has been posted by the time handle
      // returns, which lets a test count the queue straight after the request.
      std::thread([held = std::move(call)] {}).join();
      return true;
    }
    if (command == "echo") {
      call.responder.resolve("echo");
      return true;
    }
    if (command == "pool_echo") {
      // Copied out before the task is spawned, because the call itself may be gone when a worker
      // runs the lambda.
      const json::value i = std::get<json::value>(call.call.body).at("i");
      // The shared pointer keeps the lambda copyable although the responder is moved into it.
      spawn([responder = std::make_shared<Responder>(std::move(call.responder)), i] {
        responder->resolve(i);
      });
      return true;
    }
    return false;
  }
};

// A web view's exchange as the backend sees it: the answers it gets back, and the tasks posted to
// its UI thread, which the test runs when it likes.
struct Exchange {
  AccessRules rules;
  PluginRegistry plugins;
  CommandHandler handler;
  // Declared after the members it is built from, since members are initialised in order of
  // declaration. The constructor body adds grants and the plug-in later, so this relies on the
  // dispatcher seeing changes made to them after it was built.
  Dispatcher dispatcher{std::string(key), rules, frontend_base(BuildSettings{}), plugins, handler};
  // Posted from any thread; run on the test's thread, its UI thread.
  std::mutex posting;
  std::condition_variable was_posted;
  // Guarded by the posting mutex, as workers add to it while the test thread takes tasks out.
  std::deque<std::function<void()>> posted;
  // Has no lock: it is written and read on the test thread alone, which holds as long as answers
  // arrive through posted tasks or directly during a call.
  std::vector<std::string> answers;

  Exchange() {
    for (const char* command : {"drop", "drop_later", "echo", "pool_echo"}) {
      CommandGrant grant;
      // Matches the window label "main" that route puts in the call site; without it each command
      // would be refused before it reached the plug-in.
      grant.windows.push_back(expect(GlobPattern::compile("main")));
      rules.grant_table[std::string("plugin:test|") + command] = {grant};
    }
    plugins.add(std::make_unique<Dropper>());
  }

  bridge::CallRoute route() {
    // Captures this, so the Exchange must stay alive and in place until the last worker has posted
    // its answer.
    return {dispatcher, CallSite{"main", "main", schemes}, [this](std::function<void()> task) {
              const std::lock_guard lock(posting);
              posted.push_back(std::move(task));
              was_posted.notify_one();
            }};
  }

  // Runs what was posted until nothing is left, or until `count` answers have arrived.
  void run_posted(std::size_t count = 0) {
    // With a count of zero this stops as soon as the queue is empty. With a count it waits for
    // more work while answers are still short, so run_posted(400) keeps going through moments when
    // the workers have posted nothing.
    for (;;) {
      std::unique_lock lock(posting);
      // If ten seconds pass without a post, the queue is still empty and the next line returns.
      // The caller then fails on the number of answers and doesn't hang.
      if (posted.empty() && count > answers.size())
        was_posted.wait_for(lock, std::chrono::seconds(10), [&] { return !posted.empty(); });
      if (posted.empty()) return;
      auto task = std::move(posted.front());
      posted.pop_front();
      // Released before the task runs, so workers can go on posting, and a task that posts another
      // does not lock the same mutex twice.
      lock.unlock();
      task();
    }
  }

  void request(const std::string& command, std::string_view invoke_key = key,
               std::string body = {}) {
    // The colon and the bar of the command key are percent-encoded, so "echo" travels as
    // "/plugin%3Atest%7Cecho" and has to be decoded to "plugin:test|echo" before it matches a
    // grant.
    const std::string path = "/plugin%3Atest%7C" + command;
    SchemeRequest r{"ipc://localhost" + path,
                    path,
                    {{"Origin", "casement://localhost"},
                     {"Casement-Callback", "1"},
                     {"Casement-Error", "2"},
                     {"Casement-Invoke-Key", std::string(invoke_key)},
                     {"Content-Type", "application/json"}},
                    {body.begin(), body.end()}};
    bridge::exchange_scheme_request(std::move(r), route(), [this](SchemeResponse response) {
      const auto body = response.body_bytes();
      // Gives lines such as "200 ok 7": HTTP status, Casement-Status header, body. A missing
      // header shows up as "-" and so can't pass for a real status.
      answers.push_back(std::to_string(response.status) + " " +
                        std::string(response.header("Casement-Status").value_or("-")) + " " +
                        std::string(body.begin(), body.end()));
    });
  }

  // An answer written as "callback <id> <JSON text>", "bytes <id> <count>" or "console <text>".
  void message(const std::string& text) {
    bridge::exchange_script_message(
        {text, boost::urls::url("casement://localhost/index.html")}, route(),
        [this](bridge::MessageAnswer answer) {
          // The number is the callback id from the message, so with the ids in call_text "callback
          // 1" is a success and "callback 2" a failure.
          if (const auto* json = std::get_if<bridge::JsonAnswer>(&answer))
            answers.push_back("callback " + std::to_string(json->id) + " " + json->text);
          else if (const auto* bytes = std::get_if<bridge::BytesAnswer>(&answer))
            answers.push_back("bytes " + std::to_string(bytes->id) + " " +
                              std::to_string(bytes->data.size()));
          else
            answers.push_back("console " + std::get<bridge::ConsoleError>(answer).text);
        });
  }

  static std::string call_text(const std::string& command, std::string_view invoke_key = key,
                               const std::string& payload = "null") {
    // The payload goes in as raw JSON, not as a quoted string, so {"i":4} arrives as an object
    // whose member the plug-in can read.
    return R"({"cmd":"plugin:test|)" + command + R"(","callback":1,"error":2,"__invokeKey":")" +
           std::string(invoke_key) + R"(","payload":)" + payload + "}";
  }
};

// Quoted because failures travel as JSON text, and a JSON string keeps its quotes.
const std::string unanswered = "\"" + std::string(unanswered_call_text) + "\"";

TEST(Exchange, ACallDroppedUnansweredIsAnsweredOnTheUiThreadOrFromAnother) {
  // A scheme request reports the failure as HTTP status 200 with "error" in its status header; a
  // message reports it through callback 2. run_posted does nothing harmful for "drop", whose
  // answer needs no hand-over.
  for (const char* command : {"drop", "drop_later"}) {
    Exchange scheme;
    scheme.request(command);
    scheme.run_posted();
    EXPECT_EQ(scheme.answers, std::vector<std::string>{"200 error " + unanswered}) << command;

    Exchange message;
    message.message(Exchange::call_text(command));
    message.run_posted();
    EXPECT_EQ(message.answers, std::vector<std::string>{"callback 2 " + unanswered}) << command;
  }
}

TEST(Exchange, AnAnswerFromAnotherThreadWaitsForTheUiThread) {
  Exchange e;
  e.request("drop_later");
  // The thread has already been joined, so the answer exists but sits in the queue. Finding it
  // here would mean it had been delivered on the wrong thread.
  EXPECT_TRUE(e.answers.empty());
  ASSERT_EQ(e.posted.size(), 1u);
  e.run_posted();
  EXPECT_EQ(e.answers.size(), 1u);
}

// Many calls answered on the pool's workers at once, over both transports: each answer reaches
// the UI thread once, with its own value. Under the thread sanitizer this is the test of the pool,
// the responders and the hand-over to the UI thread.
TEST(Exchange, ManyCallsAnsweredOnThePoolReachTheUiThreadOnceEach) {
  constexpr int calls = 400;
  Exchange e;
  for (int i = 0; i < calls; ++i) {
    const std::string payload = R"({"i":)" + std::to_string(i) + "}";
    // Odd numbers go as scheme requests and even ones as messages, so each transport carries 200
    // calls and both compete for the same workers and queue.
    if (i % 2)
      e.request("pool_echo", key, payload);
    else
      e.message(Exchange::call_text("pool_echo", key, payload));
  }
  e.run_posted(calls);
  ASSERT_EQ(e.answers.size(), std::size_t{calls});
  // Workers finish in no fixed order, so both lists are sorted as text before the comparison. A
  // lost, doubled or mixed-up value still shows: 7 must appear as "200 ok 7" and 8 as "callback 1
  // 8".
  std::sort(e.answers.begin(), e.answers.end());
  std::vector<std::string> expected;
  for (int i = 0; i < calls; ++i)
    expected.push_back(i % 2 ? "200 ok " + std::to_string(i) : "callback 1 " + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(e.answers, expected);
}

TEST(Exchange, OnlyAWrongInvokeKeyGoesUnanswered) {
  // Captured just to keep the dispatcher's lines about the wrong key out of the test output; their
  // text is checked in the dispatcher tests.
  testing::internal::CaptureStderr();
  Exchange e;
  e.request("echo", "ZYXWVUTSRQPONMLKJIHG");
  e.message(Exchange::call_text("echo", "ZYXWVUTSRQPONMLKJIHG"));
  e.run_posted();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(e.answers.empty());
  // The same exchange still answers a correct key, and without run_posted, because "echo" resolves
  // on the UI thread during the request itself.
  e.request("echo");
  EXPECT_EQ(e.answers, std::vector<std::string>{R"(200 ok "echo")"});
}

TEST(Exchange, AMessageThatDoesNotParseIsAnsweredThroughItsFailureCallback) {
  Exchange e;
  // 5000 nested arrays exceed the limit of 4096, so parsing fails, yet the error id 2 is still
  // recovered and the page learns of the failure. "not json" holds no id at all, which leaves the
  // console as the one place to report it.
  e.message(R"({"cmd":"plugin:test|echo","callback":1,"error":2,"payload":)" +
            std::string(5000, '[') + std::string(5000, ']') + "}");
  e.message(R"({"cmd":"plugin:test|echo","callback":1,"error":2})");
  e.message("not json");
  EXPECT_EQ(e.answers,
            (std::vector<std::string>{
                "callback 2 \"invalid IPC message: the message is not JSON: it nests deeper "
                "than 4096 levels\"",
                "callback 2 \"invalid IPC message: the message has no invoke key\"",
                "console invalid IPC message: the message is not JSON: syntax error"}));
}

TEST(Exchange, AMalformedRequestGetsItsDescriptionWithStatus500) {
  Exchange e;
  // Carries an Origin header and nothing else. The origin must come back in the reply even on
  // failure, since a browser otherwise hides the response from the page.
  bridge::exchange_scheme_request({"ipc://localhost/x", "/x", {{"Origin", "https://a"}}, {}},
                                  e.route(), [&](SchemeResponse response) {
                                    EXPECT_EQ(response.status, 500);
                                    EXPECT_EQ(response.header("Access-Control-Allow-Origin"),
                                              "https://a");
                                    const auto body = response.body_bytes();
                                    // Recording the body proves that the callback ran; the
                                    // expectations inside it would pass unnoticed if it were never
                                    // called.
                                    e.answers.emplace_back(body.begin(), body.end());
                                  });
  EXPECT_EQ(e.answers, std::vector<std::string>{"missing Casement-Invoke-Key header"});
}

TEST(UiThread, AnEntryPointCalledFromAnotherThreadStopsAndSaysWhich) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is built into debug and sanitizer builds";
#else
  // The statements below start threads, and this style runs each one in a freshly started process
  // instead of a bare fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Exchange e;
        std::thread([&] { e.request("echo"); }).join();
      },
      "exchange_scheme_request.* must run on the UI thread");
  EXPECT_DEATH(
      {
        Exchange e;
        std::thread([&] {
          // An empty call and an empty responder are enough, because the thread check has to stop
          // the process before either is used.
          CommandCall call;
          e.dispatcher.dispatch(std::move(call), CallSite{"main", "main", schemes}, Responder());
        }).join();
      },
      "Dispatcher::dispatch.* must run on the UI thread");
#endif
}

}  // namespace
}  // namespace casement
