#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "gtk/gobject_ptr.hpp"

namespace casement::gtk {

// Whether WebKit's sandbox for web processes can run here. It needs bubblewrap on PATH and a
// system that lets bubblewrap make the namespaces the sandbox lives in; a short trial run of
// bwrap tells. The trial starts with the backend and is waited for only when the first web
// context is made, so it runs while GTK and the first window are being set up. UI thread only.
class WebSandbox {
 public:
  // Starts the trial run, before any web context exists; apply() starts it if nobody has.
  void start_probe();
  // Turns the sandbox on for `context`, which has made no web process yet. Where it cannot run,
  // the context stays without it and standard error says why, once for the process.
  void apply(WebKitWebContext* context);

 private:
  // Waits for the trial run the first time; the reason the sandbox cannot run, or nothing.
  const std::optional<std::string>& unavailable();

  GObjectPtr<GSubprocess> m_trial;
  std::optional<std::string> m_reason;
  bool m_known = false;
  bool m_reported = false;
};

}  // namespace casement::gtk
