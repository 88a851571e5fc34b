#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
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

}  // namespace casement::test
