#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Helpers for end-to-end tests: run the real program, watch its windows on the X server.
// Xlib's own header defines macros that clash with other libraries; its types are enough.
struct _XDisplay;

namespace e2e {

using namespace std::chrono_literals;
using Display = ::_XDisplay;
using Window = unsigned long;

// Polls `done` until it holds or `timeout` passes; returns whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

// A child process with its standard error captured.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
          const std::vector<std::string>& unset = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit status once the process has ended within `timeout`; -signal when killed.
  std::optional<int> wait(std::chrono::milliseconds timeout = 20s);
  // Whether the process is still running.
  bool running();
  // Everything it has written to standard error so far.
  std::string stderr_text();
  pid_t pid() const { return m_pid; }

 private:
  void drain();
  pid_t m_pid = -1;
  int m_stderr = -1;
  std::string m_err;
  std::optional<int> m_status;
};

// An X server (Xvfb) of the test's own, apart from the session's, for a test that ends it under
// a running program. Ended, if still running, when destroyed.
class XServer {
 public:
  // Starts it and waits until it takes connections; throws when it does not.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Its display name, ":N".
  const std::string& name() const { return m_name; }
  // Sends it `signal` and waits until it has ended.
  void stop(int signal);

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A connection to the test's X server.
class XSession {
 public:
  // Connects to the display named `name`, or to $DISPLAY when it is empty, once its window
  // manager has taken the screen.
  explicit XSession(const std::string& name = {});
  ~XSession();
  Display* display() const { return m_display; }

  // The windows the window manager manages, in mapping order.
  std::vector<Window> managed_windows();
  // Managed windows whose title is `title`.
  std::vector<Window> windows_titled(const std::string& title);
  // Waits for exactly one managed window titled `title`; 0 on time-out.
  Window wait_for_window(const std::string& title, std::chrono::milliseconds timeout = 20s);
  std::string title(Window window);
  // The client area in root coordinates.
  Rect client_rect(Window window);
  // The work area the window manager reports for the first desktop.
  Rect work_area();
  // The width and height of the first image in the window's icon property, or {0, 0}.
  std::pair<int, int> icon_size(Window window);
  // The window's class hint (WM_CLASS): instance name and class name, or two empty texts.
  std::pair<std::string, std::string> wm_class(Window window);
  // The minimum size in the window's size hints, or {0, 0}.
  std::pair<int, int> min_size(Window window);
  // The maximum size in the window's size hints, or {0, 0}.
  std::pair<int, int> max_size(Window window);
  // The input field of the window's WM hints (whether it lets the window manager give it the
  // keyboard focus), or nothing when the hints have none.
  std::optional<bool> accepts_input(Window window);
  // The window's _NET_WM_USER_TIME: on the window itself, else on the window its
  // _NET_WM_USER_TIME_WINDOW names (GDK writes a time of 0 on the window itself, though it
  // names another for the times of user input); nothing when neither has one.
  std::optional<unsigned long> user_time(Window window);
  // Asks the window manager to close the window, as its close button does.
  void request_close(Window window);
  // Asks for a new client size, as a user's resize would.
  void request_size(Window window, int width, int height);
  // The window that the window manager says is active, or 0.
  Window active_window();
  // Asks the window manager to activate `window` (restoring it when minimised) and waits until
  // it has the focus.
  bool focus(Window window, std::chrono::milliseconds timeout = 20s);
  // The names of the window's _NET_WM_STATE atoms ("_NET_WM_STATE_FULLSCREEN", ...).
  std::vector<std::string> wm_state(Window window);

  // Presses the keys named by their X keysym names ("Control_L", "w") together, then releases
  // them in reverse order, through the XTEST extension: the server sees real key events.
  void press_keys(const std::vector<std::string>& keys);
  // Presses or releases one key named by its X keysym name, so that it can be held across
  // other input.
  void key(const std::string& name, bool down);
  // Moves the pointer to root coordinates, and presses or releases a pointer button.
  void move_pointer(int x, int y);
  void button(int number, bool down);

 private:
  Display* m_display = nullptr;
};

}  // namespace e2e
