#pragma once

#include <string>
#include <string_view>

#include <boost/json/value.hpp>
#include <boost/url/url_view.hpp>

#include "casement/command.hpp"
#include "casement/result.hpp"

namespace casement {

class App;

/// An extension of the shell: commands under "plugin:<name>|", a page script, hooks.
class Plugin {
 public:
  virtual ~Plugin() = default;

  /// The name pages address it by.
  virtual std::string_view name() const = 0;

  /// Called once while the application is built, with the plug-in's settings from the manifest
  /// (null when it has none). A failure stops the build.
  virtual Result<void> setup(App& /*app*/, const boost::json::value& /*settings*/) { return {}; }

  /// A script injected into every page after the shell's own; empty for none. It may name the
  /// bridge's page globals by placeholder: {{internals}} (the internals object, with `invoke`),
  /// {{event_internals}}, {{drag_attribute}} and {{to_ipc_hook}}; the shell fills them in.
  virtual std::string page_script() const { return {}; }

  /// Whether a navigation of a web view of window `window` to `address` may go on.
  virtual bool allow_navigation(std::string_view /*window*/, boost::urls::url_view /*address*/) {
    return true;
  }

  /// Takes a call addressed to this plug-in; `command` is the part after "|". Returns false when
  /// the command is not this plug-in's, leaving the responder untouched. UI thread; must return
  /// quickly and must not call back into the plug-in registry.
  virtual bool handle(Invocation& /*call*/, std::string_view /*command*/) { return false; }

  /// Called once as the application exits, after every window has been destroyed: the exit
  /// event, the last thing the shell delivers. UI thread.
  virtual void on_exit() {}
};

}  // namespace casement
