/*
 * Runs programs and a private Xvfb as child processes, and observes and drives windows through an
 * X connection, so that a test sees a program from outside. Process and XServer each own a process
 * id, which is given up once the child has been reaped. XSession reads window facts from
 * properties that the window manager or the program publishes, sends its requests to the root
 * window, and fakes input through XTEST. Effects arrive asynchronously, so the waiting methods
 * poll through wait_until. An XServer has to be constructed before an XSession can connect to its
 * name.
 */
#include "harness.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// a change during the last sleep still counts. The steady clock keeps changes of the system time
// out of the wait.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env,
                 const std::vector<std::string>& unset) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Removal comes before the additions, so a name in both lists ends up set: with A=1 inherited, A
  // in unset and A=2 in env, the child sees A=2.
  for (const auto& name : unset) merged.erase(name);
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> env_text;
  for (const auto& [k, v] : merged) env_text.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // The pointers refer into env_text, so it must be complete before they are taken and must stay
  // alive until posix_spawn returns; growing it later could move the strings.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child. The copy made on descriptor 2
  // does not inherit the flag, so only standard error reaches the pipe.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  // No PATH search is done, so the first argument must be a path to the program. The error comes
  // back as the return value and not through errno.
  const int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  m_stderr = fds[0];
  // Without this, drain() would block on a quiet child instead of returning when the pipe is
  // empty.
  fcntl(m_stderr, F_SETFL, O_NONBLOCK);
}

Process::~Process() {
  // A stored status means the child was already reaped; its id may since belong to another process
  // and must not be signalled.
  if (!m_status && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_stderr >= 0) close(m_stderr);
}

// Reads until the pipe is empty or closed. A pipe holds a limited amount, so a child that writes a
// lot stalls unless this is called while it runs.
void Process::drain() {
  char buffer[4096];
  ssize_t n;
  while ((n = read(m_stderr, buffer, sizeof buffer)) > 0) m_err.append(buffer, n);
}

bool Process::running() {
  if (m_status) return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    // A child can be reaped only once, so the result is kept for later calls. Exit code 3 is
    // stored as 3, and death by SIGKILL (9) as -9.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return false;
  }
  return true;
}

// Draining on each poll lets a child with much output reach its end. After a time-out the child
// keeps running and the result is empty, so a later call can wait again.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  wait_until(
      [&] {
        drain();
        return !running();
      },
      timeout);
  // Picks up what the child wrote between the last drain in the loop and its exit.
  drain();
  return m_status;
}

std::string Process::stderr_text() {
  drain();
  return m_err;
}

namespace {

// Set by the XSession constructor before it opens a display. Errors other than BadWindow are
// passed on to it.
XErrorHandler standard_x_error_handler = nullptr;

// Windows come and go while the tests look at them; a vanished window reads as empty.
int ignore_bad_window(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return standard_x_error_handler(display, error);
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Reads at most 1024 values. A missing property, one of another type or a vanished window gives an
// empty list, which callers take as "not set".
std::vector<unsigned long> cardinals(Display* d, Window w, const char* property, Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, atom(d, property), 0, 1024, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands over format 32 data as an array of C longs, even where a long has 64 bits.
    auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return out;
}

void send_root_message(Display* d, Window w, const char* type, std::vector<long> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = atom(d, type);
  event.xclient.format = 32;
  // A client message carries five longs: further values are dropped, and missing ones stay 0 from
  // the initialisation above.
  for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(d);
}

// The window's size hints when they hold `flag`'s field.
std::optional<XSizeHints> size_hints(Display* display, Window window, long flag) {
  XSizeHints hints{};
  long supplied = 0;
  // The call can succeed with other hints only, so the flag decides whether the wanted fields mean
  // anything.
  if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & flag))
    return std::nullopt;
  return hints;
}

}  // namespace

XServer::XServer() {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Xvfb picks a free display number and writes it on descriptor 3 once it listens.
  const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                        "1280x1024x24", "-nolisten",  "tcp", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  const int rc =
      posix_spawnp(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy closed, the read below sees end of file if Xvfb exits early, instead of
  // waiting for the time-out.
  close(ready[1]);
  if (rc != 0) {
    close(ready[0]);
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(rc));
  }
  std::string number;
  // The 20 s limit applies to each byte, not to the whole number. "99" and a newline give the name
  // ":99"; a time-out or end of file before the first byte leaves the number empty.
  pollfd watch{ready[0], POLLIN, 0};
  char c;
  while (poll(&watch, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) {
    // The destructor does not run when a constructor throws, so the child has to be ended and
    // reaped here.
    stop(SIGKILL);
    throw std::runtime_error("Xvfb did not start");
  }
  m_name = ":" + number;
}

XServer::~XServer() {
  if (m_pid > 0) stop(SIGKILL);
}

void XServer::stop(int signal) {
  if (m_pid <= 0) return;
  kill(m_pid, signal);
  while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Makes a second stop() and the destructor do nothing, so a reused process id is never
  // signalled.
  m_pid = -1;
}

XSession::XSession(const std::string& name) {
  // The handler is installed only once. A second XSetErrorHandler call would return
  // ignore_bad_window itself as the previous handler, and it would then call itself without end on
  // other errors.
  static const XErrorHandler standard = XSetErrorHandler(ignore_bad_window);
  standard_x_error_handler = standard;
  m_display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!m_display) throw std::runtime_error("no X display");
  // The window manager is started beside the test; wait until it has taken the screen.
  wait_until([&] {
    return !cardinals(m_display, DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK",
                      XA_WINDOW)
                .empty();
  });
}

XSession::~XSession() {
  if (m_display) XCloseDisplay(m_display);
}

std::vector<Window> XSession::managed_windows() {
  std::vector<Window> out;
  for (auto w : cardinals(m_display, DefaultRootWindow(m_display), "_NET_CLIENT_LIST", XA_WINDOW))
    out.push_back(static_cast<Window>(w));
  return out;
}

std::string XSession::title(Window window) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  // Only _NET_WM_NAME is read, so a window that sets just the older WM_NAME has an empty title
  // here. The length counts 32-bit units, which cuts titles at 4096 bytes.
  if (XGetWindowProperty(m_display, window, atom(m_display, "_NET_WM_NAME"), 0, 1024, False,
                         atom(m_display, "UTF8_STRING"), &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return out;
}

std::vector<Window> XSession::windows_titled(const std::string& wanted) {
  std::vector<Window> out;
  for (Window w : managed_windows())
    if (title(w) == wanted) out.push_back(w);
  return out;
}

Window XSession::wait_for_window(const std::string& wanted, std::chrono::milliseconds timeout) {
  Window found = 0;
  wait_until(
      [&] {
        auto windows = windows_titled(wanted);
        if (windows.size() != 1) return false;
        found = windows.front();
        return true;
      },
      timeout);
  return found;
}

Rect XSession::client_rect(Window window) {
  Window root, child;
  int x, y;
  unsigned width, height, border, depth;
  XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth);
  // XGetGeometry gives a position relative to the parent, often the window manager's frame, so it
  // is replaced here. A borderless client at (0, 24) in a frame at (100, 50) yields (100, 74).
  XTranslateCoordinates(m_display, window, root, 0, 0, &x, &y, &child);
  return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

Rect XSession::work_area() {
  auto area = cardinals(m_display, DefaultRootWindow(m_display), "_NET_WORKAREA", XA_CARDINAL);
  // The property holds four numbers per desktop, so the first four belong to the first one.
  // Without them the whole screen counts as the work area.
  if (area.size() < 4) {
    Screen* s = DefaultScreenOfDisplay(m_display);
    return {0, 0, WidthOfScreen(s), HeightOfScreen(s)};
  }
  return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
          static_cast<int>(area[3])};
}

std::pair<int, int> XSession::icon_size(Window window) {
  const auto icon = cardinals(m_display, window, "_NET_WM_ICON", XA_CARDINAL);
  if (icon.size() < 2) return {0, 0};
  return {static_cast<int>(icon[0]), static_cast<int>(icon[1])};
}

std::pair<std::string, std::string> XSession::wm_class(Window window) {
  XClassHint hint{};
  if (!XGetClassHint(m_display, window, &hint)) return {};
  std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                            hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return names;
}

std::pair<int, int> XSession::min_size(Window window) {
  const auto hints = size_hints(m_display, window, PMinSize);
  return hints ? std::pair(hints->min_width, hints->min_height) : std::pair(0, 0);
}

std::pair<int, int> XSession::max_size(Window window) {
  const auto hints = size_hints(m_display, window, PMaxSize);
  return hints ? std::pair(hints->max_width, hints->max_height) : std::pair(0, 0);
}

std::optional<bool> XSession::accepts_input(Window window) {
  XWMHints* hints = XGetWMHints(m_display, window);
  if (!hints) return std::nullopt;
  std::optional<bool> input;
  if (hints->flags & InputHint) input = hints->input != False;
  XFree(hints);
  return input;
}

std::optional<unsigned long> XSession::user_time(Window window) {
  auto time = cardinals(m_display, window, "_NET_WM_USER_TIME", XA_CARDINAL);
  const auto holder = cardinals(m_display, window, "_NET_WM_USER_TIME_WINDOW", XA_WINDOW);
  if (time.empty() && !holder.empty())
    time = cardinals(m_display, holder.front(), "_NET_WM_USER_TIME", XA_CARDINAL);
  if (time.empty()) return std::nullopt;
  return time.front();
}

void XSession::request_close(Window window) {
  // In EWMH the 2 marks a request made by direct user action. This message has the time first and
  // the source second; the activation message in focus() has them the other way round.
  send_root_message(m_display, window, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
}

void XSession::request_size(Window window, int width, int height) {
  // A window manager may intercept this request and adjust it, so the new size has to be read back
  // with client_rect() after a wait.
  XResizeWindow(m_display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(m_display);
}

Window XSession::active_window() {
  auto ids = cardinals(m_display, DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return ids.empty() ? 0 : ids.front();
}

bool XSession::focus(Window window, std::chrono::milliseconds timeout) {
  auto active = [&] { return active_window() == window; };
  // Asked even when the window looks active: the window manager may not have moved the focus
  // away from a window it has just minimised yet.
  send_root_message(m_display, window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
  return wait_until(active, timeout);
}

std::vector<std::string> XSession::wm_state(Window window) {
  std::vector<std::string> out;
  for (auto value : cardinals(m_display, window, "_NET_WM_STATE", XA_ATOM)) {
    char* name = XGetAtomName(m_display, static_cast<Atom>(value));
    if (name) out.emplace_back(name);
    if (name) XFree(name);
  }
  return out;
}

}  // namespace e2e

namespace e2e {

namespace {

// A keycode stands for a key, without its shift level: "a" and "A" usually give the same one, so a
// capital needs "Shift_L" pressed too. A known name that no key carries gives 0.
KeyCode key_code(Display* display, const std::string& name) {
  const KeySym sym = XStringToKeysym(name.c_str());
  if (sym == NoSymbol) throw std::runtime_error("unknown key " + name);
  return XKeysymToKeycode(display, sym);
}

}  // namespace

void XSession::press_keys(const std::vector<std::string>& keys) {
  std::vector<KeyCode> codes;
  // All names are resolved before the first event is sent, so an unknown one throws without
  // leaving a key held down.
  for (const auto& name : keys) codes.push_back(key_code(m_display, name));
  for (KeyCode code : codes) XTestFakeKeyEvent(m_display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
  XFlush(m_display);
}

void XSession::key(const std::string& name, bool down) {
  XTestFakeKeyEvent(m_display, key_code(m_display, name), down ? True : False, CurrentTime);
  // Xlib buffers requests; without the flush the event could stay in this process until a later
  // call.
  XFlush(m_display);
}

void XSession::move_pointer(int x, int y) {
  // The -1 selects the screen the pointer is on at the time.
  XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
  XFlush(m_display);
}

void XSession::button(int number, bool down) {
  XTestFakeButtonEvent(m_display, static_cast<unsigned>(number), down ? True : False, CurrentTime);
  XFlush(m_display);
}

}  // namespace e2e
