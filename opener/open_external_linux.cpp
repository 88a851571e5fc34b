#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include "opener/open_external.hpp"

namespace opener {
namespace {

using casement::Error;
using casement::Result;

std::string os_error(int code) { return std::generic_category().message(code); }

// A file descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return m_fd; }
  void reset() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// Where `name` is found along PATH, as a shell would run it. Looked up before forking: the
// child of a threaded program may only make async-signal-safe calls.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

// The child's side of start(): async-signal-safe calls only. A failure is reported as its
// errno through `report`, which closes by itself when the program starts.
[[noreturn]] void run_child(const char* program, char* const* argv, int null, int report,
                            bool detach) {
  const auto fail = [report](int code) {
    [[maybe_unused]] const auto written = write(report, &code, sizeof code);
    _exit(127);
  };
  if (detach) {
    const pid_t grandchild = fork();
    if (grandchild < 0) fail(errno);
    // The parent reaps this child at once; the grandchild is left to init.
    if (grandchild > 0) _exit(0);
    if (setsid() < 0) fail(errno);
  }
  // Keep both descriptors clear of the standard ones they are about to replace.
  if (null < 3 && (null = fcntl(null, F_DUPFD_CLOEXEC, 3)) < 0) fail(errno);
  if (report < 3 && (report = fcntl(report, F_DUPFD_CLOEXEC, 3)) < 0) fail(errno);
  for (int target = 0; target < 3; ++target)
    if (dup2(null, target) < 0) fail(errno);
  // What this program blocked, ignored or left open is not the started program's business.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
  if (report > 3) close_range(3, static_cast<unsigned>(report) - 1, 0);
  close_range(static_cast<unsigned>(report) + 1, UINT_MAX, 0);
  execve(program, argv, environ);
  fail(errno);
  _exit(127);
}

// Waits for `pid` to end; its wait status, or the error of waiting.
Result<int> reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return Error{os_error(errno)};
  return status;
}

// Starts `args` with standard input, output and error on the null device, once the program
// has been found and has replaced the child. Detached: forked twice and in a session of its
// own, so that this program neither waits for it nor stays its parent (the result is then 0);
// otherwise the child's pid, for the caller to wait for.
Result<pid_t> start(const std::vector<std::string>& args, bool detach) {
  const auto program = find_program(args.front());
  if (!program) return Error{os_error(ENOENT)};
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Fd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null.get() < 0) return Error{os_error(errno)};
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return Error{os_error(errno)};
  Fd read_end(ends[0]), write_end(ends[1]);

  const pid_t child = fork();
  if (child < 0) return Error{os_error(errno)};
  if (child == 0) run_child(program->c_str(), argv.data(), null.get(), write_end.get(), detach);
  write_end.reset();
  int code = 0;
  ssize_t got;
  while ((got = read(read_end.get(), &code, sizeof code)) < 0 && errno == EINTR) {
  }
  const bool failed = got == static_cast<ssize_t>(sizeof code);
  if (detach || failed) {
    if (auto ended = reap(child); !ended) return ended.error();
  }
  if (failed) return Error{os_error(code)};
  return detach ? 0 : child;
}

bool plain_word(const std::string& arg) {
  return !arg.empty() && arg.find_first_not_of(
                             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                             "0123456789_@%+=:,./-") == std::string::npos;
}

// The command line as a shell would take it back: words that need it in single quotes.
std::string command_line(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& arg : args) {
    if (!out.empty()) out += ' ';
    if (plain_word(arg)) {
      out += arg;
      continue;
    }
    out += '\'';
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
  }
  return out;
}

std::string describe_status(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

Error dbus_error(GError* raw) {
  std::unique_ptr<GError, GErrorFree> error(raw);
  g_dbus_error_strip_remote_error(error.get());
  return Error{error->message};
}

class LinuxOpener final : public ExternalOpener {
 public:
  Result<void> open(const std::string& target) override {
    // xdg-open knows no "--"; a target that reads as one of its options (--help, --manual,
    // --version) only makes it print.
    if (auto started = start({"xdg-open", target}, true); !started) return started.error();
    return {};
  }

  Result<void> open_with(const std::string& target, const std::string& app) override {
    // GTK 3's launcher or GTK 4's, whichever is installed: both find the desktop entry by its
    // name and take the same arguments. "--": a name that starts with "-" is still a name.
    const char* launcher = "gtk-launch";
    if (!find_program(launcher) && find_program("gtk4-launch")) launcher = "gtk4-launch";
    const std::vector<std::string> args = {launcher, "--", app, target};
    auto child = start(args, false);
    if (!child) return child.error();
    auto status = reap(*child);
    if (!status) return status.error();
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
    return Error{"Launcher " + command_line(args) + " failed with " + describe_status(*status)};
  }

  Result<void> reveal(const std::vector<std::string>& file_uris) override {
    GError* error = nullptr;
    std::unique_ptr<GDBusConnection, GObjectUnref> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) return dbus_error(error);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& uri : file_uris) g_variant_builder_add(&uris, "s", uri.c_str());
    std::unique_ptr<GVariant, GVariantUnref> reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
    if (!reply) return dbus_error(error);
    return {};
  }
};

}  // namespace

std::shared_ptr<ExternalOpener> system_opener() { return std::make_shared<LinuxOpener>(); }

}  // namespace opener
