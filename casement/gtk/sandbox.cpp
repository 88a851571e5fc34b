#include "gtk/sandbox.hpp"

#include <errno.h>

#include <cstdio>
#include <string_view>
#include <utility>

namespace casement::gtk {
namespace {

// The first line of a program's error output, without its line end.
std::string first_line(const char* text) {
  std::string_view rest = text ? text : "";
  while (!rest.empty() && (rest.front() == '\n' || rest.front() == ' ')) rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find('\n')));
}

}  // namespace

void WebSandbox::start_probe() {
  gchar* bwrap = g_find_program_in_path("bwrap");
  if (!bwrap) {
    m_reason = "bubblewrap (bwrap) is not installed or not on PATH";
    m_known = true;
    return;
  }
  // The namespaces of the web process sandbox: user (where unprivileged), pid, network, IPC,
  // UTS and cgroup. Nothing is bound but the root, read-only, and the one program run inside is
  // bwrap itself, which is there wherever it was found (PATH may hold nothing else).
  const char* argv[] = {bwrap, "--ro-bind", "/", "/", "--unshare-all", bwrap, "--version", nullptr};
  GError* error = nullptr;
  m_trial = GObjectPtr<GSubprocess>::adopt(g_subprocess_newv(
      argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error));
  g_free(bwrap);
  if (!m_trial) {
    m_reason = std::string("bubblewrap cannot be started (") + error->message + ")";
    m_known = true;
    g_error_free(error);
  }
}

const std::optional<std::string>& WebSandbox::unavailable() {
  if (!m_known && !m_trial) start_probe();
  if (m_known) return m_reason;
  m_known = true;
  gchar* err = nullptr;
  GError* error = nullptr;
  if (!g_subprocess_communicate_utf8(m_trial.get(), nullptr, nullptr, nullptr, &err, &error)) {
    m_reason = std::string("the bubblewrap trial run failed (") + error->message + ")";
    g_error_free(error);
  } else if (!g_subprocess_get_if_exited(m_trial.get()) ||
             g_subprocess_get_exit_status(m_trial.get()) != 0) {
    std::string why = first_line(err);
    if (why.empty()) why = "its trial run ended without a message";
    m_reason = "bubblewrap cannot create namespaces here (" + why + ")";
  }
  g_free(err);
  m_trial.reset();
  return m_reason;
}

void WebSandbox::apply(WebKitWebContext* context) {
  const auto& reason = unavailable();
  if (!reason) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    return;
  }
  if (std::exchange(m_reported, true)) return;
  // Always said, like the shell's other warnings: the user runs with less protection than asked.
  std::fprintf(stderr, "%s: web content runs without a sandbox: %s\n",
               program_invocation_short_name, reason->c_str());
  std::fflush(stderr);
}

}  // namespace casement::gtk
