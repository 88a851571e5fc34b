#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "casement/fatal.hpp"
#include "core/bridge/exchange.hpp"
#include "core/bridge/origin.hpp"

// A web view's bridge over a real dispatcher with small access rules, for the transport fuzz
// targets: the plug-in "test" answers in each of the ways a command can, and tasks posted to
// the UI thread wait until the target runs them.
namespace casement::fuzzing {

inline constexpr std::string_view invoke_key = "0123456789abcdefghij";
inline constexpr std::string_view custom_schemes[] = {"casement", "ipc"};

// Commands the local pages of window "main" are granted. "remote" is granted to pages under
// https://*.example.com/ instead; "denied" is granted and denied.
inline constexpr std::string_view local_commands[] = {"echo",    "drop", "later", "elsewhere",
                                                      "decline", "fail", "bytes"};

class TestPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "test"; }
  bool handle(Invocation& call, std::string_view command) override {
    if (command == "echo" || command == "remote") {
      if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.call.body))
        call.responder.reply(CallReply::ok_bytes(*bytes));
      else
        call.responder.resolve(std::get<boost::json::value>(call.call.body));
    } else if (command == "drop") {
      // Dropped unanswered: the responder answers for it.
    } else if (command == "later") {
      held.push_back(std::move(call.responder));
    } else if (command == "elsewhere") {
      std::thread([responder = std::move(call.responder)]() mutable {
        responder.resolve("from a worker");
      }).join();
    } else if (command == "fail") {
      call.responder.reject("it failed");
    } else if (command == "bytes") {
      call.responder.reply(CallReply::ok_bytes({0, 1, 0xFF}));
    } else {
      return false;
    }
    return true;
  }
  std::vector<Responder> held;
};

struct Bridge {
  AccessRules rules;
  PluginRegistry plugins;
  TestPlugin* plugin = nullptr;
  CommandHandler handler = [](Invocation& call) {
    if (call.call.command != "greet") return false;
    call.responder.resolve("hello");
    return true;
  };
  boost::urls::url base = frontend_base(BuildSettings{});
  Dispatcher dispatcher{std::string(invoke_key), rules, base, plugins, handler};
  std::deque<std::function<void()>> posted;

  Bridge() {
    CommandGrant local;
    local.windows.push_back(expect(GlobPattern::compile("main")));
    for (std::string_view command : local_commands)
      rules.grant_table["plugin:test|" + std::string(command)] = {local};
    rules.grant_table["plugin:test|denied"] = {local};
    rules.denial_table["plugin:test|denied"] = {local};
    CommandGrant remote;
    remote.origin = {OriginKind::remote, {expect(GlobPattern::compile("https://*.example.com/*"))}};
    remote.windows.push_back(expect(GlobPattern::compile("*")));
    rules.grant_table["plugin:test|remote"] = {remote};
    auto owned = std::make_unique<TestPlugin>();
    plugin = owned.get();
    plugins.add(std::move(owned));
  }

  bridge::CallRoute route() {
    return {dispatcher, CallSite{"main", "main", custom_schemes},
            [this](std::function<void()> task) { posted.push_back(std::move(task)); }};
  }

  // Answers what the plug-in holds, then runs every task posted to the UI thread.
  void settle() {
    for (auto& responder : plugin->held) responder.resolve("later");
    plugin->held.clear();
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      posted.pop_front();
      task();
    }
  }
};

// Whether a call with command `command` from `page` must be refused with the ACL text: a
// plug-in key that no grant names, or one that only a denial or another origin covers.
// Any other key must be granted when the page is remote.
inline bool refused_by_rules(std::string_view command, boost::urls::url_view page) {
  const bool local = is_local_page(page, frontend_base(BuildSettings{}), custom_schemes);
  if (!command.starts_with("plugin:test|")) return command.starts_with("plugin:") || !local;
  const std::string_view name = command.substr(std::string_view("plugin:test|").size());
  if (name == "remote")
    return local || !GlobPattern::compile("https://*.example.com/*")->matches(page.buffer());
  for (std::string_view granted : local_commands)
    if (name == granted) return !local;
  return true;
}

inline std::string acl_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace casement::fuzzing
