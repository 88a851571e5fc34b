#include "linux/sandbox.hpp"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "casement/fatal.hpp"
#include "linux/say.hpp"
#include "linux/session_env.hpp"

extern char** environ;

namespace casement::gtk {
namespace {

// The first line of a program's error output, without its line end.
std::string first_line(std::string_view rest) {
  while (!rest.empty() && (rest.front() == '\n' || rest.front() == ' ')) rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find('\n')));
}

// Starts `argv` with no standard input or output, its standard error on `errors`, and no other
// descriptor of this process. The error number, or 0.
int spawn_trial(pid_t& pid, char* const argv[], int errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed;
}

// The folder where Mesa keeps the GL shaders it has compiled, found as Mesa finds it: below
// MESA_SHADER_CACHE_DIR when that is set, else below the cache folder of XDG_CACHE_HOME, else
// below the ".cache" of the account's home (Mesa reads the account's entry, not HOME).
std::string shader_cache_folder() {
  constexpr const char* name = "/mesa_shader_cache";
  if (const char* dir = std::getenv("MESA_SHADER_CACHE_DIR"); dir && *dir)
    return dir + std::string(name);
  if (const char* dir = std::getenv("XDG_CACHE_HOME"); dir && *dir) return dir + std::string(name);
  const passwd* account = getpwuid(getuid());
  if (!account || !account->pw_dir) return {};
  return account->pw_dir + std::string("/.cache") + name;
}

// Lets the sandboxed web processes read the shaders this process's GL has compiled, and not
// change them. Without it each web process compiles every shader its compositor uses again, at
// every start: with Mesa's software renderer about 150 ms of one core while the first page loads.
// Read only, so that a web process can never put code there that this process would load. Where
// XDG_CACHE_HOME is set, WebKit binds that whole folder into the sandbox itself, writable, over
// this bind: there the cache is the web process's to change, as in any WebKitGTK program.
void share_shader_cache(WebKitWebContext* context) {
  const std::string folder = shader_cache_folder();
  // Mesa makes the folder only when it first writes there; made now, it is in the sandbox from
  // the first web process on.
  if (folder.empty() || g_mkdir_with_parents(folder.c_str(), 0700) != 0) return;
  webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
}

#ifdef CASEMENT_BACKEND_GTK4
// WebKitGTK 6.0 starts web processes without the sandbox where the user has set this to anything
// but "0".
bool sandbox_disabled_by_user() {
  const char* value = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  return value && std::strcmp(value, "0") != 0;
}
#endif

}  // namespace

WebSandbox::~WebSandbox() {
  if (m_trial >= 0) finish_trial();
}

void WebSandbox::start_probe() {
#ifdef CASEMENT_BACKEND_GTK4
  if (sandbox_disabled_by_user()) {
    m_reason = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set";
    m_known = true;
    return;
  }
#endif
  // WebKitGTK, 4.1 as 6.0, starts bubblewrap and its D-Bus proxy from these paths, whatever PATH
  // says, and stops the whole program where either cannot run.
  constexpr const char* bwrap = "/usr/bin/bwrap";
  if (!g_file_test("/usr/bin/xdg-dbus-proxy", G_FILE_TEST_IS_EXECUTABLE)) {
    m_reason = "xdg-dbus-proxy is not installed in /usr/bin";
    m_known = true;
    return;
  }
  if (!g_file_test(bwrap, G_FILE_TEST_IS_EXECUTABLE)) {
    m_reason = "bubblewrap is not installed in /usr/bin";
    m_known = true;
    return;
  }
  // The namespaces of the web process sandbox: user (where unprivileged), pid, network, IPC,
  // UTS and cgroup. Nothing is bound but the root, read-only, and the one program run inside is
  // bwrap itself.
  const char* argv[] = {bwrap, "--ro-bind", "/", "/", "--unshare-all", bwrap, "--version", nullptr};
  int pipe_ends[2];
  int failed = pipe2(pipe_ends, O_CLOEXEC) == 0 ? 0 : errno;
  if (!failed) {
    failed = spawn_trial(m_trial, const_cast<char* const*>(argv), pipe_ends[1]);
    close(pipe_ends[1]);
    if (failed) {
      close(pipe_ends[0]);
      m_trial = -1;
    } else {
      m_trial_errors = pipe_ends[0];
    }
  }
  if (failed) {
    m_reason = std::string("bubblewrap cannot be started (") + std::strerror(failed) + ")";
    m_known = true;
  }
}

void WebSandbox::finish_trial() {
  std::string errors;
  char chunk[512];
  for (;;) {
    const ssize_t n = read(m_trial_errors, chunk, sizeof chunk);
    if (n > 0) {
      errors.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(m_trial_errors);
  m_trial_errors = -1;
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(m_trial, &status, 0)) < 0 && errno == EINTR) {
  }
  m_trial = -1;
  if (ended < 0) {
    m_reason = std::string("the bubblewrap trial run failed (") + std::strerror(errno) + ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string why = first_line(errors);
    if (why.empty()) why = "its trial run ended without a message";
    m_reason = "bubblewrap cannot create namespaces here (" + why + ")";
  }
}

const std::optional<std::string>& WebSandbox::unavailable() {
  if (!m_known && m_trial < 0) start_probe();
  if (m_known) return m_reason;
  m_known = true;
  finish_trial();
  return m_reason;
}

void WebSandbox::apply(WebKitWebContext* context) {
  const auto& reason = unavailable();
  if (!reason) {
    avoid_gone_accessibility_bus();
#ifndef CASEMENT_BACKEND_GTK4
    // WebKitGTK 6.0 has it on always, with no call to ask for it.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
#endif
    share_shader_cache(context);
    return;
  }
  if (std::exchange(m_reported, true)) return;
#ifdef CASEMENT_BACKEND_GTK4
  // WebKitGTK 6.0 runs web content only in its sandbox: where the sandbox cannot start, its UI
  // process ends itself at the first web process (SIGTRAP, "Failed to fully launch dbus-proxy").
  // The program ends first, on its failure path, saying why; only the user can run web content
  // without the sandbox, and then WebKit does not start bubblewrap at all.
  if (!sandbox_disabled_by_user())
    fatal_exit(program_line(
        "web content cannot start: WebKitGTK 6.0 runs it only in its sandbox, and " + *reason));
#endif
  // Always said, like the shell's other warnings: the user runs with less protection than asked.
  say("web content runs without a sandbox: " + *reason);
}

}  // namespace casement::gtk
