/*
 * Common ground of the measuring programs: a GTK window with a bare web view, a folder served from
 * memory over a custom scheme, and the messages by which a page asks for CPU time or instruction
 * marks and hands in its figures. A program sets up the scheme, handlers and view, then enters the
 * main loop, and all further work happens in callbacks. The process ends inside one of them, with
 * the figures as JSON on stdout and status 0, or with a message on stderr and status 1. The served
 * files and the request count sit in one global.
 */
#include "program.hpp"

#include <libsoup/soup.h>
#include <valgrind/callgrind.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>

#include <boost/json.hpp>

#include "http_server.hpp"
#include "processes.hpp"

namespace bench {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

struct File {
  GBytes* bytes;  // lives as long as the process
  std::string content_type;
};

struct Folder {
  // The transparent comparison lets a request's path be looked up as a string_view, without
  // building a string for each request.
  std::map<std::string, File, std::less<>> files;  // by path, "/assets/framework.svg"
  std::string origin;
  long answered = 0;
};

Folder g_folder;

// The types the shell gives the front end's files; the assets figures check that both agree.
std::string content_type_of(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".html") return "text/html";
  if (extension == ".js") return "text/javascript";
  if (extension == ".css") return "text/css";
  if (extension == ".svg") return "image/svg+xml";
  return "application/octet-stream";
}

// Looks the path up in the files already in memory, so no request touches the disk. The count goes
// up before the lookup, so requests for missing files are counted as well.
void serve_file(WebKitURISchemeRequest* request, gpointer) {
  ++g_folder.answered;
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  const auto found = g_folder.files.find(path);
  if (found == g_folder.files.end()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const File& file = found->second;
  GInputStream* stream = g_memory_input_stream_new_from_bytes(file.bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(file.bytes)));
  webkit_uri_scheme_response_set_status(response, 200, soup_status_get_phrase(200));
  webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
  // The response takes ownership of these headers, so they are not freed here, unlike the stream
  // and the response, whose references are dropped below.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", g_folder.origin.c_str());
  soup_message_headers_append(headers, "Content-Type", file.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

using Finish = std::function<json::value(json::value)>;

// Takes the page's text either as a failure or as JSON. The prefix test cannot mistake one for the
// other, since no valid JSON text starts with "failed". The finish function may add to the figures
// before they are printed; report then ends the process, so this runs to its end once at most.
void page_done(WebKitUserContentManager*, ScriptMessage message, gpointer finish) {
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message_value(message)),
                                                      g_free);
  const std::string_view figures = text.get();
  if (figures.starts_with("failed")) fail("the page " + std::string(figures));
  report((*static_cast<Finish*>(finish))(json::parse(figures)));
}

// Answers the page message "cpuTime" with the CPU time all of this program's processes have used
// so far, less what the earlier answers cost to read: a reading walks the whole of /proc.
gboolean cpu_time(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                  gpointer) {
  // Sum of this process's own CPU time spent in earlier readings. If the first two cost 2 and 3
  // ms, the third answer is lowered by 5 ms.
  static double reading = 0;
  const double start = test_support::cpu_ms(getpid());
  const double used = test_support::tree_cpu_ms(getpid()) - reading;
  reading += test_support::cpu_ms(getpid()) - start;
  JSCValue* answer = jsc_value_new_number(jsc_value_get_context(message), used);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// Has callgrind write out its counts so far, which also sets them back to zero, and returns the
// number of the dump: callgrind numbers its dumps from 1, in the file names. Outside valgrind
// nothing is written, and the numbers mean nothing.
int dump_counts(const char* why) {
  // Counts the calls to stay in step with callgrind's file numbers, so every dump this process
  // asks for has to go through this function.
  static int dumps = 0;
  CALLGRIND_DUMP_STATS_AT(why);
  return ++dumps;
}

// Answers the page message "instructions": "start" and "stop" each write out callgrind's counts,
// and the reply is the number of the dump.
gboolean instruction_mark(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer) {
  // Any mark other than "start" is labelled as the end of a counted stretch.
  const std::unique_ptr<char, decltype(&g_free)> mark(jsc_value_to_string(message), g_free);
  const int dump =
      dump_counts(std::string_view(mark.get()) == "start" ? "counting starts" : "counted");
  JSCValue* answer = jsc_value_new_number(jsc_value_get_context(message), dump);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// Prints the time of the first finished load. The flag is exchanged only once the event is a
// finished one, so earlier stages of the load do not use it up.
void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static bool reported = false;
  if (event != WEBKIT_LOAD_FINISHED || std::exchange(reported, true)) return;
  // Taken before the dump, so that writing the counts does not add to the load time.
  const long long loaded = g_get_monotonic_time();
  // Under callgrind, the counts up to the load are written out before the suite hears of it.
  dump_counts("page loaded");
  std::printf("{\"loaded\": %lld}\n", loaded);
  std::fflush(stdout);
}

// Returns no value because fail ends the process.
gboolean load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
  fail(std::string("the load of ") + uri + " failed: " + error->message);
}

// Whether `flag` is among the program's arguments.
bool given(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == flag) return true;
  return false;
}

}  // namespace

const std::map<std::string, std::string> isolation_headers = {
    {"Cross-Origin-Opener-Policy", "same-origin"},
    {"Cross-Origin-Embedder-Policy", "require-corp"}};

// Opens in binary mode so that sizes and bytes stay exact. An empty file gives an empty string,
// while one that cannot be opened ends the program.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The clock's script comes first so that its definitions are in place when the measuring script
// runs. The line break keeps a closing line comment in the first from swallowing the start of the
// second.
std::string measuring_script(const std::string& path) {
  return read_file(PAGE_CLOCK_JS) + "\n" + read_file(path);
}

bool quick_run(int argc, char** argv) { return given(argc, argv, "--quick"); }

// Zero means that no instructions are to be counted; a quick run still makes 2 round trips.
int counted_round_trips(int argc, char** argv) {
  if (!given(argc, argv, "--count-instructions")) return 0;
  return quick_run(argc, argv) ? 2 : 100;
}

// Has to run before the first web process starts, as WebKit does not allow the sandbox to be
// switched later. With GTK 4 the flag has no effect.
void sandbox_if_asked(int argc, char** argv) {
#if GTK_MAJOR_VERSION < 4
  if (given(argc, argv, "--sandbox"))
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
#else
  (void)argc, (void)argv;
#endif
}

// The timer fires from the default main context, so it takes effect only while the main loop runs.
void exit_after(unsigned seconds) {
  g_timeout_add_seconds(
      seconds, [](gpointer) -> gboolean { fail("the measurement did not finish in time"); },
      nullptr);
}

// _Exit runs no destructors or exit handlers and flushes no streams, hence the explicit flush
// before it.
void report(const json::value& figures) {
  std::printf("%s\n", json::serialize(figures).c_str());
  std::fflush(stdout);
  // WebKit's processes are left to end with the connection; nothing else needs tearing down.
  std::_Exit(0);
}

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Arguments come by reference because GTK 3 removes the options it recognises from them.
void start_toolkit(int& argc, char**& argv) {
#if GTK_MAJOR_VERSION >= 4
  (void)argc, (void)argv;
  if (!gtk_init_check()) fail("cannot open the display");
#else
  if (!gtk_init_check(&argc, &argv)) fail("cannot open the display");
#endif
}

// Does not return: normal runs end in a callback, and a loop that stops by itself counts as a
// failure.
void run_main_loop() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  fail("the main loop ended");
}

void register_message(WebKitUserContentManager* manager, const char* name) {
#if GTK_MAJOR_VERSION >= 4
  webkit_user_content_manager_register_script_message_handler(manager, name, nullptr);
#else
  webkit_user_content_manager_register_script_message_handler(manager, name);
#endif
}

// The view belongs to the default web context, so settings of that context, such as the sandbox,
// come before this call. GTK 3 widgets start hidden and need the show call; in GTK 4 presenting
// the window is enough.
WebKitWebView* bare_window() {
  GtkWidget* view = webkit_web_view_new();
#if GTK_MAJOR_VERSION >= 4
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
  gtk_window_set_child(GTK_WINDOW(window), view);
  gtk_window_present(GTK_WINDOW(window));
#else
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
#endif
  return WEBKIT_WEB_VIEW(view);
}

void on_page_done(WebKitWebView* view, std::function<json::value(json::value)> finish) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Connected before the name is registered, so that no message can arrive without a listener. The
  // heap copy of the function outlives this call, as page_done reaches it through a plain pointer.
  g_signal_connect(manager, "script-message-received::done", G_CALLBACK(page_done),
                   new Finish(std::move(finish)));
  register_message(manager, "done");
}

void answer_cpu_time(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::cpuTime", G_CALLBACK(cpu_time),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "cpuTime",
                                                                         nullptr);
}

void answer_instruction_marks(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::instructions",
                   G_CALLBACK(instruction_mark), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "instructions",
                                                                         nullptr);
}

// Loads every regular file below `dir` into memory and returns their sizes by path. With `dir`
// "dist", the file "dist/assets/a.js" is served as "/assets/a.js". Changes on disk after this call
// are not seen. A null context means the default one.
json::object serve_folder(const char* scheme, const std::string& dir, const std::string& origin,
                          WebKitWebContext* context) {
  g_folder.origin = origin;
  json::object sizes;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename().string().starts_with('.')) {
      // Skipping the entry alone would still descend into a hidden folder.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string bytes = read_file(it->path().string());
    const std::string path = "/" + fs::relative(it->path(), dir).generic_string();
    g_folder.files[path] = {g_bytes_new(bytes.data(), bytes.size()), content_type_of(it->path())};
    sizes[path] = bytes.size();
  }
  if (!context) context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, scheme, serve_file, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure, so that secure pages may load from the scheme without it counting as mixed content;
  // CORS-enabled, so that pages of another origin may send it cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  return sizes;
}

// Adds a page made in memory, replacing a file of the same path. Its size is not among those
// serve_folder returned.
void serve_folder_page(const std::string& path, const std::string& html) {
  g_folder.files[path] = {g_bytes_new(html.data(), html.size()), "text/html"};
}

// Includes requests for the page itself and for missing files, not only the fetches a page makes.
long folder_requests_answered() { return g_folder.answered; }

void report_first_load(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(load_failed), nullptr);
}

void trust_test_certificate(WebKitWebView* view) {
  GError* error = nullptr;
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_file(test_support::tls_certificate_file(), &error);
  if (!certificate) fail(std::string("the test certificate: ") + error->message);
#if GTK_MAJOR_VERSION >= 4
  webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(view),
                                                        certificate, "127.0.0.1");
#else
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    "127.0.0.1");
#endif
  g_object_unref(certificate);
}

}  // namespace bench
