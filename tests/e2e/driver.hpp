#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <casement/app.hpp>
#include <casement/builder.hpp>
#include <casement/manifest.hpp>

#include "core/bridge/page_scripts.hpp"
#include "find_widget.hpp"
#include "harness.hpp"

// In-process end-to-end tests: a test program is a Casement application. Its event loop owns the
// main thread; once the windows exist and their first loads have ended, the GoogleTest suite runs
// on a thread of its own and reaches windows and web views only through tasks it posts to the
// loop. Waits end on what they wait for (a signal, a page's promise, a server's request count),
// bounded by a time-out; only a check that something does not happen waits out its time.
namespace e2e {

using namespace std::chrono_literals;

// Builds the application with `manifest` after `configure` has added to the builder (plug-ins,
// command handler; the setup hook is the driver's own), runs the suite and ends the process with
// its status. A passing suite closes the windows as a user would, so the shell's clean-up runs
// and the process ends with status 0.
[[noreturn]] void run_tests_in_app(int argc, char** argv, casement::AppManifest manifest,
                                   const std::function<void(casement::Builder&)>& configure = {});

// The application under test.
casement::App& app();

// Runs `task` on the UI thread and waits for it; an exception it throws reaches the caller.
// Throws when the UI thread has not taken the task within `timeout`; the task never runs after
// this returns. Not for the UI thread itself.
void on_ui(const std::function<void()>& task, std::chrono::milliseconds timeout = 20s);

template <class Task>
concept ValueTask = !std::is_void_v<std::invoke_result_t<Task&>>;

// The same, for a task with a result.
template <ValueTask Task>
std::invoke_result_t<Task&> on_ui(Task task, std::chrono::milliseconds timeout = 20s) {
  std::optional<std::invoke_result_t<Task&>> result;
  on_ui([&] { result.emplace(task()); }, timeout);
  return std::move(*result);
}

// The web view of window `label`; throws when there is none. UI thread only.
WebKitWebView* webview(const std::string& label);
// The top-level window holding it. UI thread only.
GtkWindow* window(const std::string& label);
// Where `widget`'s top-left corner lies in its window, in the window's own units (GTK's, which
// the scale factor multiplies into pixels). UI thread only.
std::pair<int, int> position_in_window(GtkWidget* widget);
// Where it lies on the X screen, in root coordinates. UI thread only.
std::pair<int, int> screen_origin(GtkWidget* widget);
// The titles of the visible top-level windows (popups aside), the test's own included. UI thread
// only.
std::vector<std::string> visible_windows();

// Evaluates `body` as the body of an async function in the page of window `label` and returns
// its result as JSON text ("undefined" when there is none), "THREW: " and the message when it
// throws, or "TIMED OUT".
std::string run(const std::string& label, const std::string& body,
                std::chrono::milliseconds timeout = 20s);

// How a load ended: its page finished loading, or the load failed (refused, unreachable, not
// showable, stopped).
enum class LoadEnd { finished, failed };

// Loads `url` in window `label` and waits until the page has finished loading. Throws when the
// load fails or does not end within `timeout`. A load already under way is let end first.
void load(const std::string& label, const std::string& url,
          std::chrono::milliseconds timeout = 20s);
// The same for `html`, shown as if it had been loaded from `base_uri`.
void load_html(const std::string& label, const std::string& html, const std::string& base_uri,
               std::chrono::milliseconds timeout = 20s);
// Loads `url` and waits until the load has ended either way; throws only on time-out.
LoadEnd attempt_load(const std::string& label, const std::string& url,
                     std::chrono::milliseconds timeout = 20s);

// The loads window `label` has started so far, its first page's included. Any thread.
int loads_started(const std::string& label);
// Waits until the first load that window `label` starts after its `after` loads has ended and
// tells how; throws on time-out. wait_for_load(label, 0) is the window's first page.
LoadEnd wait_for_load(const std::string& label, int after, std::chrono::milliseconds timeout = 20s);

// Replaces the scripts injected into the pages of window `label` from its next load on.
void set_page_scripts(const std::string& label, const std::vector<casement::PageScript>& scripts);

// The processes below this one (at any depth: a sandboxed web process sits under bubblewrap's)
// whose name begins with `name`, as /proc shows names: cut to 15 characters. Any thread.
std::vector<pid_t> descendants_named(const std::string& name);

// A value the UI thread (or any other) changes and the suite waits on.
template <class T>
class Observed {
 public:
  Observed() = default;
  explicit Observed(T value) : m_value(std::move(value)) {}

  // Changes the value under its lock and wakes the waiters.
  void update(const std::function<void(T&)>& change) {
    {
      std::lock_guard lock(m_mutex);
      change(m_value);
    }
    m_changed.notify_all();
  }
  // A copy of the value as it is now.
  T get() const {
    std::lock_guard lock(m_mutex);
    return m_value;
  }
  // Waits until `condition` holds for the value; returns whether it did within `timeout`.
  bool wait_until(const std::function<bool(const T&)>& condition,
                  std::chrono::milliseconds timeout = 20s) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return condition(m_value); });
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  T m_value{};
};

// `text` as a JavaScript string literal.
std::string js_string(const std::string& text);

// Brings window `label` forward and clicks the middle of its page's element `selector` through
// the X server, as a user would.
void click_element(XSession& x, const std::string& label, const std::string& selector);

// Waits until `condition` holds, testing it on the UI thread at once and after each emission of
// `signal` (detail allowed: "notify::title") by `instance`, a GObject of the UI thread. Returns
// whether it held within `timeout`.
bool wait_on_signal(gpointer instance, const char* signal, const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = 20s);

// Counts the emissions of `signal` by `instance`, a GObject of the UI thread, from its making to
// its end. Made before the action that should emit, so that no emission is missed.
class SignalCount {
 public:
  SignalCount(gpointer instance, const char* signal);
  ~SignalCount();
  SignalCount(const SignalCount&) = delete;
  SignalCount& operator=(const SignalCount&) = delete;

  // The emissions seen so far.
  int value() const { return m_count->get(); }
  // Waits until `count` emissions have been seen; returns whether they were within `timeout`.
  bool wait(int count, std::chrono::milliseconds timeout = 20s) const;

 private:
  gpointer m_instance;
  gulong m_handler = 0;
  std::shared_ptr<Observed<int>> m_count = std::make_shared<Observed<int>>();
};

}  // namespace e2e
