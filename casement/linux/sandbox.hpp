#pragma once

#include <sys/types.h>
#include "linux/webkit.hpp"

#include <optional>
#include <string>

namespace casement::gtk {

// Whether WebKit's sandbox for web processes can run here. It needs bubblewrap and its D-Bus
// proxy where WebKit runs them, /usr/bin/bwrap and /usr/bin/xdg-dbus-proxy whatever PATH says,
// and a system that lets bubblewrap make the namespaces the sandbox lives in; a short trial run
// of that bwrap tells. The trial starts with the backend and is waited for only when the first web
// context is made, so it runs while GTK and the first window are being set up. It is spawned
// without a copy of this process (no fork): a copy would cost the start of GTK its pages, which
// are copied on write while the trial lives. UI thread only.
class WebSandbox {
 public:
  WebSandbox() = default;
  WebSandbox(const WebSandbox&) = delete;
  WebSandbox& operator=(const WebSandbox&) = delete;
  // A trial still running is waited for: it leaves no process behind.
  ~WebSandbox();

  // Starts the trial run, before any web context exists; apply() starts it if nobody has.
  void start_probe();
  // Turns the sandbox on for `context`, which has made no web process yet. Where it cannot run,
  // the context stays without it and standard error says why, once for the process.
  void apply(WebKitWebContext* context);

 private:
  // Waits for the trial run the first time; the reason the sandbox cannot run, or nothing.
  const std::optional<std::string>& unavailable();

  // Ends the trial: its standard error, read to the end, and how it ended.
  void finish_trial();

  pid_t m_trial = -1;
  int m_trial_errors = -1;  // the read end of the trial's standard error
  std::optional<std::string> m_reason;
  bool m_known = false;
  bool m_reported = false;
};

}  // namespace casement::gtk
