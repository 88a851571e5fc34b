#include "driver.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include <boost/json.hpp>

#include "core/test_hook.hpp"
#include "http_server.hpp"
#include "processes.hpp"
#include "test_hook.hpp"

namespace e2e {

namespace {

casement::App* g_app = nullptr;
std::thread::id g_ui_thread;

// What one web view's loads have come to, numbered in the order they started.
struct LoadRecord {
  int started = 0;
  bool failed = false;  // the latest load has reported a failure
  std::map<int, LoadEnd> ends;
};

// Filled in the setup hook, before the suite's thread exists, and never changed after; the
// records it holds live as long as the web views that write them, so they are never freed.
std::map<std::string, Observed<LoadRecord>*> g_loads;
constexpr const char* loads_key = "e2e-loads";

void require_ui_thread(const char* what) {
  if (std::this_thread::get_id() != g_ui_thread)
    throw std::logic_error(std::string(what) + " is for the UI thread: call it inside on_ui");
}

Observed<LoadRecord>& loads_of(const std::string& label) {
  const auto it = g_loads.find(label);
  if (it == g_loads.end()) throw std::invalid_argument("no window " + label);
  return *it->second;
}

void record_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  static_cast<Observed<LoadRecord>*>(data)->update([event](LoadRecord& record) {
    if (event == WEBKIT_LOAD_STARTED) {
      ++record.started;
      record.failed = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      record.ends[record.started] = record.failed ? LoadEnd::failed : LoadEnd::finished;
    }
  });
}

// The shell's own handler ends every "load-failed" emission, so failures are seen by a hook,
// which runs before any handler. A failed load may still commit a page (an empty one, for an
// address WebKit refuses), so the commit does not tell.
gboolean record_failure(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* view = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (auto* loads = static_cast<Observed<LoadRecord>*>(g_object_get_data(view, loads_key)))
    loads->update([](LoadRecord& record) { record.failed = true; });
  return TRUE;
}

// Connects `call` to `signal` whatever the signal's parameters, which it does not need.
gulong connect_any(gpointer instance, const char* signal, std::function<void()> call) {
  auto* data = new std::function<void()>(std::move(call));
  GClosure* closure = g_closure_new_simple(sizeof(GClosure), data);
  g_closure_add_finalize_notifier(closure, data, [](gpointer data, GClosure*) {
    delete static_cast<std::function<void()>*>(data);
  });
  g_closure_set_marshal(closure,
                        [](GClosure* closure, GValue*, guint, const GValue*, gpointer, gpointer) {
                          (*static_cast<std::function<void()>*>(closure->data))();
                        });
  const gulong id = g_signal_connect_closure(instance, signal, closure, FALSE);
  if (id == 0) throw std::invalid_argument(std::string("no signal ") + signal);
  return id;
}

// Ends the process once the suite is over: a failure at once, a success by closing the windows.
[[noreturn]] void finish(int status, const std::vector<std::string>& labels) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (status != 0) std::_Exit(status);
  try {
    on_ui([&] {
      for (const auto& label : labels)
        if (WebKitWebView* view = casement::gtk::test_hook::webview(*g_app, label))
          gtk_window_close(window_of(GTK_WIDGET(view)));
    });
  } catch (const std::exception& error) {
    std::fprintf(stderr, "closing the windows failed: %s\n", error.what());
    std::_Exit(1);
  }
  // The loop's end runs the clean-up and exits; nothing signals that to this thread.
  std::this_thread::sleep_for(60s);
  std::fputs("the application did not end after its windows were closed\n", stderr);
  std::_Exit(1);
}

void run_suite(std::vector<std::string> labels) {
  // Each window starts loading its page as it is made: a test starts from a settled window.
  for (const auto& label : labels) {
    try {
      wait_for_load(label, 0, 30s);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
    }
  }
  finish(RUN_ALL_TESTS(), labels);
}

casement::Result<void> set_up(casement::App& app, const std::vector<std::string>& labels) try {
  g_app = &app;
  g_ui_thread = std::this_thread::get_id();
  GError* error = nullptr;
  const std::unique_ptr<GTlsCertificate, void (*)(gpointer)> certificate(
      g_tls_certificate_new_from_file(test_support::tls_certificate_file(), &error),
      g_object_unref);
  if (!certificate) {
    casement::Error failure{std::string("test certificate: ") + error->message};
    g_error_free(error);
    return failure;
  }
  g_signal_add_emission_hook(g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW), 0,
                             record_failure, nullptr, nullptr);
  for (const auto& label : labels) {
    WebKitWebView* view = webview(label);
    auto* loads = new Observed<LoadRecord>;
    g_loads[label] = loads;
    g_object_set_data(G_OBJECT(view), loads_key, loads);
    g_signal_connect(view, "load-changed", G_CALLBACK(record_load), loads);
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view),
                                                                TRUE);
    // The test build trusts the test servers' self-signed certificate, for the loopback host
    // only.
#if GTK_MAJOR_VERSION >= 4
    webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(view),
                                                          certificate.get(), "127.0.0.1");
#else
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                      certificate.get(), "127.0.0.1");
#endif
  }
  std::thread(run_suite, labels).detach();
  return {};
} catch (const std::exception& error) {
  return casement::Error{error.what()};
}

}  // namespace

void run_tests_in_app(int argc, char** argv, casement::AppManifest manifest,
                      const std::function<void(casement::Builder&)>& configure) {
  testing::InitGoogleTest(&argc, argv);
  std::vector<std::string> labels;
  for (const auto& entry : manifest.config.windows)
    if (entry.create) labels.push_back(entry.label);
  casement::Builder builder;
  if (configure) configure(builder);
  builder.setup([labels](casement::App& app) { return set_up(app, labels); });
  std::move(builder).run(std::move(manifest));
}

casement::App& app() { return *g_app; }

void on_ui(const std::function<void()>& task, std::chrono::milliseconds timeout) {
  if (std::this_thread::get_id() == g_ui_thread)
    throw std::logic_error("on_ui on the UI thread would wait for itself");
  // The task runs only under the lock and only if the caller has not given up on it, so a task
  // taken late never touches a caller that has returned.
  struct Call {
    std::mutex mutex;
    bool abandoned = false;
    std::promise<void> done;
  };
  auto call = std::make_shared<Call>();
  auto done = call->done.get_future();
  casement::test_hook::post(*g_app, [call, &task] {
    std::lock_guard lock(call->mutex);
    if (call->abandoned) return;
    try {
      task();
      call->done.set_value();
    } catch (...) {
      call->done.set_exception(std::current_exception());
    }
  });
  if (done.wait_for(timeout) != std::future_status::ready) {
    std::lock_guard lock(call->mutex);
    if (done.wait_for(0s) != std::future_status::ready) {
      call->abandoned = true;
      throw std::runtime_error("the UI thread did not take a task in time");
    }
  }
  done.get();
}

WebKitWebView* webview(const std::string& label) {
  require_ui_thread("webview()");
  WebKitWebView* view = casement::gtk::test_hook::webview(*g_app, label);
  if (!view) throw std::invalid_argument("no window " + label);
  return view;
}

GtkWindow* window(const std::string& label) {
  GtkWindow* found = window_of(GTK_WIDGET(webview(label)));
  if (!found) throw std::logic_error("the web view of window " + label + " is in no window");
  return found;
}

std::pair<int, int> position_in_window(GtkWidget* widget) {
  require_ui_thread("position_in_window()");
#if GTK_MAJOR_VERSION >= 4
  double x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, GTK_WIDGET(window_of(widget)), 0, 0, &x, &y);
  return {int(x), int(y)};
#else
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
  return {x, y};
#endif
}

std::vector<std::string> visible_windows() {
  require_ui_thread("visible_windows()");
  std::vector<std::string> titles;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
#if GTK_MAJOR_VERSION < 4
    // Menus and drag icons are top-level popups, not windows (in GTK 4 they are no GtkWindow).
    if (gtk_window_get_window_type(GTK_WINDOW(l->data)) != GTK_WINDOW_TOPLEVEL) continue;
#endif
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    titles.emplace_back(title ? title : "");
  }
  g_list_free(windows);
  return titles;
}

std::string run(const std::string& label, const std::string& body,
                std::chrono::milliseconds timeout) {
  using Answer = std::shared_ptr<std::promise<std::string>>;
  auto answer = std::make_shared<std::promise<std::string>>();
  auto result = answer->get_future();
  // Stringified in the page, so members keep the order the page gave them.
  const std::string script =
      "const result = await (async () => {\n" + body + "\n})(); return JSON.stringify(result);";
  on_ui([&] {
    webkit_web_view_call_async_javascript_function(
        webview(label), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          const std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), res, &error);
          if (!value) {
            (*answer)->set_value(std::string("THREW: ") + error->message);
            g_error_free(error);
            return;
          }
          if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            (*answer)->set_value(text);
            g_free(text);
          } else {
            (*answer)->set_value("undefined");
          }
          g_object_unref(value);
        },
        new Answer(answer));
  });
  if (result.wait_for(timeout) != std::future_status::ready) return "TIMED OUT";
  return result.get();
}

namespace {

LoadEnd start_load(const std::string& label, const std::function<void(WebKitWebView*)>& start,
                   std::chrono::milliseconds timeout) {
  // A load under way would end after this one started and be taken for it.
  WebKitWebView* view = on_ui([&] { return webview(label); });
  if (!wait_on_signal(
          view, "notify::is-loading", [view] { return !webkit_web_view_is_loading(view); },
          timeout))
    throw std::runtime_error("window " + label + ": the load under way did not end");
  const int before = on_ui([&] {
    const int started = loads_started(label);
    start(view);
    return started;
  });
  return wait_for_load(label, before, timeout);
}

}  // namespace

LoadEnd attempt_load(const std::string& label, const std::string& url,
                     std::chrono::milliseconds timeout) {
  return start_load(
      label, [&](WebKitWebView* view) { webkit_web_view_load_uri(view, url.c_str()); }, timeout);
}

void load(const std::string& label, const std::string& url, std::chrono::milliseconds timeout) {
  if (attempt_load(label, url, timeout) != LoadEnd::finished)
    throw std::runtime_error("window " + label + ": " + url + " did not load");
}

void load_html(const std::string& label, const std::string& html, const std::string& base_uri,
               std::chrono::milliseconds timeout) {
  const LoadEnd end = start_load(
      label,
      [&](WebKitWebView* view) { webkit_web_view_load_html(view, html.c_str(), base_uri.c_str()); },
      timeout);
  if (end != LoadEnd::finished)
    throw std::runtime_error("window " + label + ": the page at " + base_uri + " did not load");
}

int loads_started(const std::string& label) { return loads_of(label).get().started; }

LoadEnd wait_for_load(const std::string& label, int after, std::chrono::milliseconds timeout) {
  LoadEnd end = LoadEnd::failed;
  const bool ended = loads_of(label).wait_until(
      [&](const LoadRecord& record) {
        const auto it = record.ends.upper_bound(after);
        if (it == record.ends.end()) return false;
        end = it->second;
        return true;
      },
      timeout);
  if (!ended)
    throw std::runtime_error("window " + label + ": no load after the first " +
                             std::to_string(after) + " ended in time");
  return end;
}

void set_page_scripts(const std::string& label, const std::vector<casement::PageScript>& scripts) {
  on_ui([&] {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview(label));
    webkit_user_content_manager_remove_all_scripts(manager);
    for (const auto& page_script : scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(manager, script);
      webkit_user_script_unref(script);
    }
  });
}

bool wait_on_signal(gpointer instance, const char* signal, const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout) {
  struct Outcome {
    bool held = false;
    std::exception_ptr error;  // what the condition threw on the UI thread
  };
  auto outcome = std::make_shared<Observed<Outcome>>();
  gulong handler = 0;
  on_ui([&] {
    if (condition()) {
      outcome->update([](Outcome& o) { o.held = true; });
      return;
    }
    handler = connect_any(instance, signal, [outcome, &condition] {
      if (outcome->get().held || outcome->get().error) return;
      // An exception must not cross the signal's C frames: it is carried to the waiting thread.
      try {
        if (condition()) outcome->update([](Outcome& o) { o.held = true; });
      } catch (...) {
        outcome->update([error = std::current_exception()](Outcome& o) { o.error = error; });
      }
    });
    // Kept alive until disconnected below, whatever happens to it meanwhile.
    g_object_ref(instance);
  });
  outcome->wait_until([](const Outcome& o) { return o.held || o.error; }, timeout);
  if (handler) {
    // The handler refers to `condition`, so it must be gone before this returns.
    on_ui([&] {
      g_signal_handler_disconnect(instance, handler);
      g_object_unref(instance);
    });
  }
  const Outcome result = outcome->get();
  if (result.error) std::rethrow_exception(result.error);
  return result.held;
}

SignalCount::SignalCount(gpointer instance, const char* signal) : m_instance(instance) {
  on_ui([&] {
    m_handler =
        connect_any(instance, signal, [count = m_count] { count->update([](int& n) { ++n; }); });
    g_object_ref(instance);
  });
}

SignalCount::~SignalCount() {
  try {
    on_ui([this] {
      g_signal_handler_disconnect(m_instance, m_handler);
      g_object_unref(m_instance);
    });
  } catch (const std::exception& error) {
    // The handler only holds the shared count, so leaving it connected harms nothing.
    std::fprintf(stderr, "a signal count stays connected: %s\n", error.what());
  }
}

bool SignalCount::wait(int count, std::chrono::milliseconds timeout) const {
  return m_count->wait_until([count](int n) { return n >= count; }, timeout);
}

std::vector<pid_t> descendants_named(const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& [pid, process] : test_support::descendants(getpid()))
    if (process.starts_with(name.substr(0, 15))) found.push_back(pid);
  return found;
}

std::string js_string(const std::string& text) {
  return boost::json::serialize(boost::json::string(text));
}

void click_element(XSession& x, const std::string& label, const std::string& selector) {
  GtkWindow* toplevel = on_ui([&] {
    GtkWindow* found = window(label);
    gtk_window_present(found);
    return found;
  });
  EXPECT_TRUE(wait_on_signal(toplevel, "notify::is-active",
                             [toplevel] { return gtk_window_is_active(toplevel) != FALSE; }));
  const auto box = run(label, "const r = document.querySelector(" + js_string(selector) +
                                  R"().getBoundingClientRect();
      return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];)");
  // The web view's top-left corner in root coordinates; it sits below the menu bar.
  const auto origin = on_ui([&] { return screen_origin(GTK_WIDGET(webview(label))); });
  const auto at = boost::json::parse(box).as_array();
  x.move_pointer(origin.first + int(at[0].as_int64()), origin.second + int(at[1].as_int64()));
  x.button(1, true);
  x.button(1, false);
}

}  // namespace e2e
