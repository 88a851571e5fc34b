#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <casement/command.hpp>
#include <casement/plugin.hpp>

namespace casement::test {

// Calls `command` of a built-in module as a page of window `window` would, and gives back the
// one reply (a reply that never came fails the test).
struct ModuleCall {
  bool taken = false;
  std::optional<CallReply> reply;

  // The answer's JSON; the test fails on a failure or a bytes answer.
  boost::json::value json() const {
    const auto* ok = reply ? std::get_if<CallReply::Json>(&reply->value) : nullptr;
    if (!ok) {
      ADD_FAILURE() << "expected a JSON answer, got: " << failure();
      return nullptr;
    }
    return boost::json::parse(ok->text);
  }
  // The failure's text; "" (and a test failure) when the call did not fail.
  std::string failure() const {
    const auto* failed = reply ? std::get_if<CallReply::Failure>(&reply->value) : nullptr;
    if (!failed || !failed->value.is_string()) return "";
    return std::string(failed->value.get_string());
  }
  std::vector<std::uint8_t> bytes() const {
    const auto* ok = reply ? std::get_if<CallReply::Bytes>(&reply->value) : nullptr;
    if (!ok) ADD_FAILURE() << "expected a bytes answer, got: " << failure();
    return ok ? ok->data : std::vector<std::uint8_t>();
  }
};

inline ModuleCall call_module(Plugin& plugin, std::string_view command, CallBody body,
                              std::string window = "main") {
  ModuleCall out;
  int replies = 0;
  {
    Invocation call;
    call.call.command = "plugin:" + std::string(plugin.name()) + "|" + std::string(command);
    call.call.body = std::move(body);
    call.window = std::move(window);
    call.responder = Responder([&](CallReply reply) {
      ++replies;
      out.reply = std::move(reply);
    });
    out.taken = plugin.handle(call, command);
    // A command answers before handle returns: these modules do no work later.
    if (out.taken) {
      EXPECT_TRUE(call.responder.answered()) << command << " left its call open";
    }
  }
  if (out.taken) {
    EXPECT_EQ(replies, 1) << command;
  } else {
    out.reply.reset();  // the dropped responder's own answer
  }
  return out;
}

// Calls `command` of a built-in module with the JSON arguments `args` from the window `window`.
// The answer as text: the result's JSON, or "error: " and the rejection text; nothing when the
// module does not take the command. Fails the test when a call it takes is left unanswered.
inline std::optional<std::string> call_module_text(Plugin& module, std::string_view command,
                                                   std::string_view args,
                                                   std::string window = "main") {
  std::optional<std::string> answer;
  Invocation call;
  call.call.command = "plugin:" + std::string(module.name()) + "|" + std::string(command);
  call.call.body = boost::json::parse(args);
  call.window = std::move(window);
  call.responder = Responder([&](CallReply reply) {
    if (const auto* ok = std::get_if<CallReply::Json>(&reply.value))
      answer = ok->text;
    else if (const auto* failure = std::get_if<CallReply::Failure>(&reply.value))
      answer = "error: " + std::string(failure->value.as_string());
  });
  const bool taken = module.handle(call, command);
  // A command the module takes is answered at once; one it leaves keeps its responder.
  EXPECT_EQ(call.responder.answered(), taken) << command << " " << args;
  if (!taken) return std::nullopt;
  return answer;
}

}  // namespace casement::test
