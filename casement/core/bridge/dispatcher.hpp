#pragma once

#include <span>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>

#include "casement/access.hpp"
#include "casement/command.hpp"
#include "core/plugin_registry.hpp"

namespace casement {

// The web view a call came from.
struct CallSite {
  std::string_view window;                           // the window's label
  std::string_view webview;                          // the web view's label
  std::span<const std::string_view> custom_schemes;  // the schemes registered on the web view
};

// Checks each call's invoke key, tells local from remote pages, applies the access rules and
// hands the call to a plug-in or to the application's command handler. UI thread.
class Dispatcher {
 public:
  // `rules`, `plugins` and `handler` must outlive the dispatcher.
  Dispatcher(std::string invoke_key, const AccessRules& rules, boost::urls::url frontend_base,
             PluginRegistry& plugins, const CommandHandler& handler);

  // Answers `responder` exactly once, except for a wrong invoke key: that call is dropped with
  // one line on standard error.
  void dispatch(CommandCall call, const CallSite& site, Responder responder);

 private:
  bool key_matches(std::string_view presented) const;

  std::string m_invoke_key;
  const AccessRules& m_rules;
  boost::urls::url m_frontend_base;
  PluginRegistry& m_plugins;
  const CommandHandler& m_handler;
};

}  // namespace casement
