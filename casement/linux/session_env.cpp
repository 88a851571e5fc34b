#include "linux/session_env.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "linux/gobject_ptr.hpp"
#include "linux/say.hpp"

namespace casement::gtk {
namespace {

// Makes `path` a folder of this user's that nobody else can enter, or says why it cannot be one.
// A folder already there is taken only when it is a folder, not a link, and this user's: in a
// shared temporary folder anybody may have made it first.
std::string make_private_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno);
  struct stat info {};
  std::string why;
  if (fstat(fd, &info) != 0)
    why = std::strerror(errno);
  else if (info.st_uid != geteuid())
    why = "it belongs to another user";
  else if ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)
    why = std::strerror(errno);
  close(fd);
  return why;
}

// Without a runtime folder GLib gives every program the cache folder instead, and so does the
// accessibility bus: a session bus that D-Bus starts for this process on the display (where the
// session has none) starts the accessibility bus with this process's environment, and that bus
// keeps its socket in this process's cache folder for as long as the display lives. Once the
// folder is removed, every later program is told of a socket that is gone, and WebKit, which
// binds the socket's folder into the sandbox of its proxy of the accessibility bus, stops the
// program when it cannot. WebKit keeps its own proxies' sockets in the runtime folder too, and
// binds the cache folder into the web process's sandbox after them, over its proxy of the session
// bus: pages would never reach that bus. A runtime folder of the user's own, outside every cache
// folder, serves the whole session, as the XDG base directory specification suggests.
void ensure_runtime_folder() {
  const char* named = g_getenv("XDG_RUNTIME_DIR");
  if (named && named[0] == '/') return;
  const std::string folder =
      std::string(g_get_tmp_dir()) + "/runtime-" + std::to_string(static_cast<long>(geteuid()));
  if (const std::string why = make_private_folder(folder); !why.empty()) {
    say("XDG_RUNTIME_DIR is not set and " + folder + " cannot serve instead (" + why + ")");
    return;
  }
  g_setenv("XDG_RUNTIME_DIR", folder.c_str(), TRUE);
}

// Whether `address` names a bus that has certainly ended: no socket, or nobody behind it. Other
// failures (a malformed address, a refused permission) say nothing of the kind. Only local
// sockets are tried, which answer at once: WebKit binds no folder for other transports, and a
// network address might keep the start waiting.
bool bus_is_gone(const char* address, std::string& why) {
  for (std::string_view rest = address; !rest.empty();) {
    const std::string_view entry = rest.substr(0, rest.find(';'));
    if (!entry.empty() && !entry.starts_with("unix:")) return false;
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
  }
  GError* error = nullptr;
  auto stream = GObjectPtr<GIOStream>::adopt(
      g_dbus_address_get_stream_sync(address, nullptr, nullptr, &error));
  if (stream) {
    g_io_stream_close(stream.get(), nullptr, nullptr);
    return false;
  }
  const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                    g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED);
  why = error->message;
  g_error_free(error);
  return gone;
}

// The session bus as GLib shares it in the process, kept from the first question on. Others in
// the program ask GLib for it again on the UI thread as it starts, and let it go each time: with
// this one kept they are handed it, where each opened a connection of its own (two at a start,
// more than the question here costs). GLib's shared connection ends the program when the bus
// ends; this one is kept for the life of the process, so that a session bus that ends still does
// not end the program.
GDBusConnection* session_bus() {
  static const auto bus = [] {
    auto connection =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (connection) g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
  }();
  return bus.get();
}

// The accessibility bus's address as WebKit finds it: AT_SPI_BUS_ADDRESS, else what the bus's
// launcher on the session bus says. A launcher that is not running is not started for the
// question: one started now makes a socket of its own.
std::string accessibility_bus_address() {
  if (const char* named = g_getenv("AT_SPI_BUS_ADDRESS"); named && *named) return named;
  GDBusConnection* bus = session_bus();
  if (!bus) return {};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (!reply) return {};
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  std::string out = address;
  g_variant_unref(reply);
  return out;
}

// A session bus address left behind by a bus that has ended: the sandbox's proxy of the session
// bus cannot start where its socket's folder is gone, and the accessibility bus cannot be asked
// for. Only a bus that is certainly gone is forgotten: no socket, or nobody behind it.
void forget_gone_session_bus() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string why;
  if (!address || !*address || !bus_is_gone(address, why)) return;
  say(std::string("the session bus at ") + address + " is gone (" + why +
      "); DBUS_SESSION_BUS_ADDRESS is ignored");
  g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace

void prepare_session_environment() {
  // First: a session bus D-Bus starts for this process takes the runtime folder with it.
  ensure_runtime_folder();
  forget_gone_session_bus();
}

void avoid_gone_accessibility_bus() {
  static bool done = false;
  if (std::exchange(done, true)) return;
  const std::string address = accessibility_bus_address();
  std::string why;
  if (address.empty() || !bus_is_gone(address.c_str(), why)) return;
  // Where no runtime folder could be named, none is there to hold the empty folder.
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return;
  const std::string folder = std::string(runtime) + "/accessibility-bus-gone";
  if (!make_private_folder(folder).empty()) return;
  g_setenv("AT_SPI_BUS_ADDRESS", ("unix:path=" + folder + "/bus").c_str(), TRUE);
}

}  // namespace casement::gtk
