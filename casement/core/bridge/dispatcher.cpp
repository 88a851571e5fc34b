/*
 * Takes a call from its invoke key to whoever answers it. The key is checked first, then the page
 * is classed as local or remote and the access rules are asked for matching grants. A call that
 * passes is packed with its responder and grants into one invocation, which goes to the plug-in
 * named in the command or else to the application's handler. The responder travels inside the
 * invocation, so a handler that declines must leave it there for the rejection that follows.
 */
#include "core/bridge/dispatcher.hpp"

#include <cstdio>

#include "core/bridge/access_check.hpp"
#include "core/bridge/origin.hpp"
#include "core/ui_thread.hpp"

namespace casement {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

std::string not_allowed(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}
std::string plugin_not_found(std::string_view name) {
  return "plugin " + std::string(name) + " not found";
}
std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace

Dispatcher::Dispatcher(std::string invoke_key, const AccessRules& rules,
                       boost::urls::url frontend_base, PluginRegistry& plugins,
                       const CommandHandler& handler)
    : m_invoke_key(std::move(invoke_key)),
      m_rules(rules),
      m_frontend_base(std::move(frontend_base)),
      m_plugins(plugins),
      m_handler(handler) {}

// Every byte is compared whatever the first difference, so timing does not tell how much of a
// guessed key was right.
bool Dispatcher::key_matches(std::string_view presented) const {
  if (presented.size() != m_invoke_key.size()) return false;
  // Gathers the differing bits of all positions; a single unequal byte leaves it nonzero for good.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < presented.size(); ++i)
    difference |= static_cast<unsigned char>(presented[i] ^ m_invoke_key[i]);
  return difference == 0;
}

void Dispatcher::dispatch(CommandCall call, const CallSite& site, Responder responder) {
  require_ui_thread();
  if (!key_matches(call.invoke_key)) {
    std::fputs("casement: dropped a command call that presented a wrong invoke key\n", stderr);
    responder.give_up();
    return;
  }

  // The origin only views the address held in `call`, so the access lookup has to come before the
  // call is moved into the invocation.
  const CallOrigin origin{is_local_page(call.page, m_frontend_base, site.custom_schemes)
                              ? OriginKind::local
                              : OriginKind::remote,
                          call.page};
  auto grants = resolve_access(m_rules, call.command, origin, site.window, site.webview);

  const bool plugin_key = std::string_view(call.command).starts_with(plugin_prefix);
  // A local page calling an application command needs a grant only once the application defines
  // permissions of its own. Plug-in commands and remote pages need one in every case.
  const bool must_pass =
      plugin_key || origin.kind == OriginKind::remote || m_rules.app_permissions_defined;
  if (must_pass && grants.empty()) {
    responder.reject(not_allowed(call.command));
    return;
  }

  Invocation invocation{std::move(call), std::move(responder), std::move(grants),
                        std::string(site.window)};
  // Refers to the command inside the invocation, because `call` has been moved from by now.
  const std::string& key = invocation.call.command;

  if (plugin_key) {
    const std::string_view rest = std::string_view(key).substr(plugin_prefix.size());
    // "plugin:fs|read|x" gives the name "fs" and the command "read"; what follows a second bar is
    // ignored. With no bar the whole rest is the name and the command stays empty.
    const auto bar = rest.find('|');
    const std::string_view name = rest.substr(0, bar);
    std::string_view command;
    if (bar != std::string_view::npos) {
      command = rest.substr(bar + 1);
      command = command.substr(0, command.find('|'));
    }
    // Copies: the plug-in may move the call (and its key) away.
    const std::string plugin_name(name), command_name(command);
    // Carries the result out of the callback, so that rejecting can wait until `with` has
    // returned.
    enum class Outcome { missing, declined, taken };
    const Outcome outcome = m_plugins.with(plugin_name, [&](Plugin* plugin) {
      if (!plugin) return Outcome::missing;
      return plugin->handle(invocation, command_name) ? Outcome::taken : Outcome::declined;
    });
    // Answered outside the registry's lock.
    if (outcome == Outcome::missing) invocation.responder.reject(plugin_not_found(plugin_name));
    if (outcome == Outcome::declined) invocation.responder.reject(command_not_found(command_name));
    return;
  }

  // The handler may move the call away and still return false, and the rejection needs the
  // command's name.
  const std::string key_copy = key;
  if (!m_handler || !m_handler(invocation))
    invocation.responder.reject(command_not_found(key_copy));
}

}  // namespace casement
