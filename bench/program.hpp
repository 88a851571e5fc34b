#pragma once

#include <functional>
#include <map>
#include <string>

#include <boost/json/value.hpp>

#include "toolkit.hpp"

// What every measuring program of the suite shares: the suite starts one in a fresh process per
// round, and the program prints one JSON line of figures on standard output and ends.
namespace bench {

// Served with these, a page is isolated across origins: only then does WebKit give its clock a
// resolution finer than a millisecond.
extern const std::map<std::string, std::string> isolation_headers;

// The whole content of the file at `path`.
std::string read_file(const std::string& path);

// A page's measuring script: the one at `path`, after the helpers every such script uses (the
// page's clock, CPU time and counting).
std::string measuring_script(const std::string& path);

// Whether the suite asked for a quick run ("--quick" among the arguments): a few calls of each
// kind, to show that the measurement runs, not how fast.
bool quick_run(int argc, char** argv);

// The 1 MiB round trips over the custom scheme that a counting run makes, with
// "--count-instructions" among the arguments (a few when the run is also quick); 0 when the run
// does not count. A counting run makes only those, and twenty times as many small calls over
// script messages, or ten times as many fetches of each built-in file from each handler, under
// callgrind, and reports how many and where their counts are.
int counted_round_trips(int argc, char** argv);

// With "--sandbox" among the arguments, the default context's web processes run in WebKit's
// sandbox, as the shell's do where bubblewrap works. WebKitGTK 6.0 runs them there always.
void sandbox_if_asked(int argc, char** argv);

// Ends the process with status 1 unless it has ended within `seconds`. UI thread.
void exit_after(unsigned seconds);

// Prints `figures` as one JSON line and ends the process with status 0.
[[noreturn]] void report(const boost::json::value& figures);
// Says what failed on standard error and ends the process with status 1.
[[noreturn]] void fail(const std::string& what);

// The bare programs: a shown window of the main window's size holding one web view of the
// default context. UI thread, after start_toolkit.
WebKitWebView* bare_window();

// Registers the page message "done" on `view`: its text is the page's figures as JSON, or
// "failed: ..." when the page failed. `finish` turns the figures into the program's report.
void on_page_done(WebKitWebView* view,
                  std::function<boost::json::value(boost::json::value)> finish);

// Registers the page message "cpuTime" on `view`, which the measuring scripts send around what
// they time: its reply is the CPU time, in milliseconds, that the program and every process
// below it (the web and network processes) have used so far.
void answer_cpu_time(WebKitWebView* view);

// Registers the page message "instructions" on `view`, which a counting page sends around the
// calls it counts: under callgrind, "start" writes out the counts so far and "stop" those since.
// The reply to each is the number of its dump, which names the file it is in ("<file>.<n>").
// Outside valgrind the marks write nothing.
void answer_instruction_marks(WebKitWebView* view);

// Answers every request to `scheme` in `context` (the default one when null) with the file of
// that path below `dir` (dot-files left out, as the asset packer leaves them), read into memory
// once and served as it is, with the headers the shell's answers carry: content type and
// `origin` as the allowed reader. The scheme is registered secure and CORS-enabled, as the
// shell's own is. The root path serves index.html. Returns the files as {path: size}.
boost::json::object serve_folder(const char* scheme, const std::string& dir,
                                 const std::string& origin, WebKitWebContext* context = nullptr);
// Adds the page `html` to the folder's files at `path`, beside the folder's own.
void serve_folder_page(const std::string& path, const std::string& html);
// The requests the folder's handler has answered so far.
long folder_requests_answered();

// Prints {"loaded": <microseconds of CLOCK_MONOTONIC>} when the first load of `view` has
// finished, and keeps running: the suite reads the memory of the program and its web processes
// then, and ends it. Under callgrind, the program's counts so far are written out just before. A
// failed load fails the program. UI thread, before the load ends.
void report_first_load(WebKitWebView* view);

// Trusts the test servers' self-signed certificate for 127.0.0.1 in the network data of `view`:
// its context's in WebKitGTK 4.1, its network session's in 6.0.
void trust_test_certificate(WebKitWebView* view);

}  // namespace bench
