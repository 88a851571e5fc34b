#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "casement/plugin.hpp"

namespace casement::test {

// Calls `command` of a built-in module with the JSON arguments `args` from the window `window`.
// The answer as text: the result's JSON, or "error: " and the rejection text; nothing when the
// module does not take the command. Fails the test when a call it takes is left unanswered.
inline std::optional<std::string> call_module(Plugin& module, std::string_view command,
                                              std::string_view args, std::string window = "main") {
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
