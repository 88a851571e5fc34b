// Start-up and memory. Both programs are started alike by the suite and watched from outside:
// the window counts as shown when the X server maps a top-level window whose _NET_WM_PID is the
// program's; the first page counts as loaded when the program's web view reports the load
// finished (the one line each program prints, stamped with the system's monotonic clock, which
// the suite reads too). The CPU time of all the program's processes is read when the page has
// loaded, to the nanosecond, from the kernel's clock for each process: it moves less with the
// machine's load than the times do. Memory is read once a short settling time has passed. Where
// valgrind is installed, each program is also launched under callgrind, which counts its UI
// process's instructions up to the first page loaded, after one start under valgrind that fills
// its shader cache.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "http_server.hpp"
#include "processes.hpp"
#include "sections.hpp"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

long long now_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Top-level windows as the X server maps them.
class MapWatch {
 public:
  MapWatch() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) throw std::runtime_error("the start-up figures need an X display");
    // A window may be gone before its property is read.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    m_pid_atom = XInternAtom(m_display, "_NET_WM_PID", False);
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XFlush(m_display);
  }
  ~MapWatch() { XCloseDisplay(m_display); }
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  int fd() const { return ConnectionNumber(m_display); }

  // Takes the events that have arrived; whether one mapped a window of process `pid`.
  bool mapped(pid_t pid) {
    bool seen = false;
    while (XPending(m_display)) {
      XEvent event;
      XNextEvent(m_display, &event);
      // Under a window manager a top-level window is mapped inside the manager's frame, where
      // the root does not see it: each new window is watched on its own.
      if (event.type == CreateNotify)
        XSelectInput(m_display, event.xcreatewindow.window, StructureNotifyMask);
      if (event.type == MapNotify && pid_of(event.xmap.window) == pid) seen = true;
    }
    return seen;
  }

 private:
  long pid_of(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(m_display, window, m_pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
  }

  Display* m_display;
  Atom m_pid_atom;
};

struct Memory {
  double pss = 0, rss = 0;  // KiB
};

Memory memory_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  std::string name;
  double value = 0;
  std::string unit;
  while (in >> name) {
    if (name == "Rss:" && in >> value >> unit)
      m.rss = value;
    else if (name == "Pss:" && in >> value >> unit)
      m.pss = value;
    else
      in.ignore(1 << 20, '\n');
  }
  return m;
}

using test_support::descendants;

struct Launch {
  double shown = 0, loaded = 0;  // ms from the start
  double cpu = 0;                // ms of CPU time, all its processes together
  Memory ui, web, network;
};

struct Program {
  std::string path;
  fs::path home;      // its own data and caches, kept across its launches
  std::string extra;  // an argument after the address, if any
};

// The monotonic time in the line "{"loaded": <microseconds>}" in what a program has printed so
// far; nothing until the whole line has come.
std::optional<long long> loaded_stamp(const std::string& text) {
  const auto at = text.find("{\"loaded\": ");
  if (at == std::string::npos || text.find('\n', at) == std::string::npos) return std::nullopt;
  return std::stoll(text.substr(at + 11));
}

// Reads what has arrived on `output` onto `text`; false once the program's output has ended.
bool take_output(int output, std::string& text) {
  char buffer[512];
  const ssize_t n = read(output, buffer, sizeof buffer);
  if (n <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// The environment of `program`'s launches: the suite's own, with the program's home folder and
// its data, cache and configuration folders below it, and no accessibility bridge.
std::vector<std::string> environment_of(const Program& program) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_DATA_HOME=") ||
        entry.starts_with("XDG_CACHE_HOME=") || entry.starts_with("XDG_CONFIG_HOME="))
      continue;
    env_text.emplace_back(entry);
  }
  const std::string home = program.home.string();
  for (const std::string& set :
       {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
        "XDG_CONFIG_HOME=" + home + "/config", std::string("NO_AT_BRIDGE=1")})
    env_text.push_back(set);
  return env_text;
}

// The cores the suite may run on, as it was started.
cpu_set_t own_cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0)
    throw std::runtime_error("cannot read the suite's cores");
  return cores;
}

// The first `count` of `cores`.
cpu_set_t first_cores(const cpu_set_t& cores, int count) {
  cpu_set_t out;
  CPU_ZERO(&out);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&out) < count; ++cpu)
    if (CPU_ISSET(cpu, &cores)) CPU_SET(cpu, &out);
  return out;
}

// How many cores process `pid` may run on; 0 once it is gone.
int cores_of(pid_t pid) {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  return sched_getaffinity(pid, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
}

// The pages each start is measured on: the welcome page, and the front end served by `server`.
std::vector<std::pair<const char*, std::string>> pages_of(const test_support::HttpServer& server) {
  return {{"welcome", "casement://localhost/"}, {"https", server.url("/index.html")}};
}

// Each page is measured twice: on two cores, and on every core the suite may use, as on most
// users' machines. WebKit sizes its worker threads, and so its memory, by the cores it finds.
std::vector<cpu_set_t> core_passes() {
  const cpu_set_t all = own_cores();
  std::vector<cpu_set_t> passes = {first_cores(all, 2)};
  if (CPU_COUNT(&all) > 2) passes.push_back(all);
  return passes;
}

// Starts `command` in `program`'s environment on `cores`. A process starts with the cores of
// the thread that started it, and passes them on to every process it starts in turn, WebKit's
// own included: so this thread takes them for the start, and its own back after.
Started start_in(const Program& program, const std::vector<std::string>& command,
                 const cpu_set_t& cores) {
  std::vector<std::string> env_text = environment_of(program);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  cpu_set_t before;
  CPU_ZERO(&before);
  if (sched_getaffinity(0, sizeof before, &before) != 0 ||
      sched_setaffinity(0, sizeof cores, &cores) != 0)
    throw std::runtime_error("cannot set the cores of " + program.path);
  std::optional<Started> started;
  std::string failed;
  try {
    started = start_program(command, envp.data());
  } catch (const std::exception& error) {
    failed = error.what();
  }
  sched_setaffinity(0, sizeof before, &before);
  if (!started) throw std::runtime_error(failed);
  return *started;
}

// Ends the program started as `started` and waits for it and for its helper processes.
void end_program(const Started& started) {
  const auto helpers = descendants(started.pid);
  kill(started.pid, SIGTERM);
  int status = 0;
  waitpid(started.pid, &status, 0);
  close(started.output);
  // The web processes end with their connection; the next launch must not meet them.
  for (int i = 0; i < 100; ++i) {
    bool alive = false;
    for (const auto& [child, name] : helpers)
      alive = alive || (kill(child, 0) == 0 && fs::exists("/proc/" + std::to_string(child)));
    if (!alive) break;
    std::this_thread::sleep_for(50ms);
  }
}

// Starts `program` on `address` and `cores`, waits for its window and its first page, reads its
// memory and ends it with its web processes.
Launch launch(const Program& program, const std::string& address, const cpu_set_t& cores,
              MapWatch& watch, std::chrono::milliseconds settle) {
  std::vector<std::string> command = {program.path, address};
  if (!program.extra.empty()) command.push_back(program.extra);
  watch.mapped(0);  // what came before this launch is not its
  const long long start = now_us();
  const Started started = start_in(program, command, cores);
  const auto [pid, output] = started;

  Launch result;
  std::string text;
  bool shown = false, loaded = false;
  const long long deadline = start + 60'000'000;
  while (!(shown && loaded)) {
    if (watch.mapped(pid) && !shown) {
      result.shown = (now_us() - start) / 1000.0;
      shown = true;
      continue;
    }
    if (now_us() > deadline) break;
    pollfd fds[] = {{watch.fd(), POLLIN, 0}, {output, POLLIN, 0}};
    poll(fds, 2, 100);
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      if (!take_output(output, text)) break;
      if (const auto stamp = loaded_stamp(text); stamp && !loaded) {
        result.loaded = (*stamp - start) / 1000.0;
        loaded = true;
      }
    }
  }
  if (shown && loaded) {
    result.cpu = test_support::tree_cpu_ms(pid);
    std::this_thread::sleep_for(settle);
    result.ui = memory_of(pid);
    for (const auto& [child, name] : descendants(pid)) {
      // A figure is given for the cores it names only if no process took others.
      if (const int count = cores_of(child); count && count != CPU_COUNT(&cores)) {
        end_program(started);
        throw std::runtime_error(program.path + ": its process " + name + " runs on " +
                                 std::to_string(count) + " cores, not " +
                                 std::to_string(CPU_COUNT(&cores)));
      }
      Memory* into = name.starts_with("WebKitWebProces")   ? &result.web
                     : name.starts_with("WebKitNetworkPr") ? &result.network
                                                           : nullptr;
      if (!into) continue;
      const Memory m = memory_of(child);
      into->pss += m.pss;
      into->rss += m.rss;
    }
  }
  end_program(started);
  if (!(shown && loaded))
    throw std::runtime_error(program.path + " on " + address + ": " +
                             (shown ? "the page did not load" : "no window was shown") +
                             (text.empty() ? "" : "; it said: " + text));
  return result;
}

// The figures of one launch, in the order of the start-up and memory rows: the times to the
// window shown and the page loaded and the CPU time, then the proportional set sizes of the UI,
// web and network processes and their total, then the resident sizes alike (MiB).
std::array<double, 11> figures_of(const Launch& l) {
  return {l.shown,
          l.loaded,
          l.cpu,
          l.ui.pss / 1024,
          l.web.pss / 1024,
          l.network.pss / 1024,
          (l.ui.pss + l.web.pss + l.network.pss) / 1024,
          l.ui.rss / 1024,
          l.web.rss / 1024,
          l.network.rss / 1024,
          (l.ui.rss + l.web.rss + l.network.rss) / 1024};
}

// The files below `dir`; none where it does not exist.
std::size_t files_below(const fs::path& dir) {
  std::size_t files = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error)) ++files;
  return files;
}

// Where Mesa keeps the shaders it has compiled for `program`'s launches, for its later starts to
// take from there: below the program's cache folder, unless the environment names another.
fs::path shader_cache_of(const Program& program) {
  const char* named = std::getenv("MESA_SHADER_CACHE_DIR");
  return named && *named ? fs::path(named) : program.home / "cache" / "mesa_shader_cache";
}

// Runs `command` in `program`'s environment until its first page has loaded, then ends it, and
// returns what it printed; false as the first when the page did not load in ten minutes.
std::pair<bool, std::string> run_to_first_load(const Program& program,
                                               const std::vector<std::string>& command) {
  const Started started = start_in(program, command, own_cores());
  std::string text;
  const long long deadline = now_us() + 600'000'000;
  while (!loaded_stamp(text) && now_us() < deadline) {
    pollfd fd{started.output, POLLIN, 0};
    poll(&fd, 1, 1000);
    if ((fd.revents & (POLLIN | POLLHUP)) && !take_output(started.output, text)) break;
  }
  end_program(started);
  return {loaded_stamp(text).has_value(), text};
}

// The instructions of a program's UI process from its start to its first page loaded, counted
// by callgrind: a figure the machine's load does not move. The program has callgrind write out
// its counts as the load finishes. Its web and network processes run outside valgrind, which
// cannot follow them into the sandbox.
//
// Mesa keeps the shaders it compiles for the processor it finds, and valgrind shows the program
// another processor than the machine's: a first start under valgrind finds none and compiles
// them all (on software GL, two thirds of the welcome page's count, and more for a window with
// text than for one without), which a user's start after the first does not. So each program
// is first started once under valgrind's plainest tool, uncounted, as its launches for the times
// meet warm caches. A counted start that still adds a tenth to its shader cache has not found
// its shaders there, and its count is not taken.
class UiInstructions {
 public:
  explicit UiInstructions(fs::path dir) : m_dir(std::move(dir)) {}

  double count(const Program& program, const std::string& address) {
    if (m_warmed.insert(&program).second)
      run(program, address, {"--tool=none"}, "its start to fill the shader cache");
    const fs::path cache = shader_cache_of(program);
    const std::size_t before = files_below(cache);
    const fs::path out = m_dir / "callgrind.out";
    const std::string text =
        run(program, address, {"--tool=callgrind", "--callgrind-out-file=" + out.string()},
            "its counted start");
    // A start that found its shaders may still write one or two.
    if (const std::size_t after = files_below(cache);
        after > before && 10 * (after - before) > before)
      throw std::runtime_error(program.path + " on " + address + ": its counted start wrote " +
                               std::to_string(after - before) + " shaders to " + cache.string() +
                               ", which held " + std::to_string(before) +
                               ": the count would hold compiling them");
    // The counts up to the load are the first of the program's dumps, in the file named ".1".
    const std::string first_dump = out.string() + ".1";
    const auto total = callgrind_total(first_dump);
    fs::remove(first_dump);
    if (!total)
      throw std::runtime_error(program.path + " on " + address +
                               ": callgrind counted nothing up to the page loaded" +
                               (text.empty() ? "" : "; it said: " + text));
    return *total;
  }

 private:
  // Runs `program` on `address` under valgrind with `tool` up to its first page loaded.
  std::string run(const Program& program, const std::string& address,
                  const std::vector<std::string>& tool, const std::string& failure) {
    std::vector<std::string> command = {"/usr/bin/valgrind", "-q", "--trace-children=no"};
    command.insert(command.end(), tool.begin(), tool.end());
    command.insert(command.end(), {program.path, address});
    if (!program.extra.empty()) command.push_back(program.extra);
    auto [loaded, text] = run_to_first_load(program, command);
    if (!loaded)
      throw std::runtime_error(program.path + " on " + address + ": " + failure +
                               " did not load the page" +
                               (text.empty() ? "" : "; it said: " + text));
    return text;
  }

  fs::path m_dir;
  std::set<const Program*> m_warmed;
};

// The front end's files, served over https as a hosted page would be.
test_support::HttpServer::Handler serve_frontend() {
  auto files = std::make_shared<std::map<std::string, test_support::HttpResponse>>();
  for (const auto& entry : fs::recursive_directory_iterator(FRONTEND_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string extension = entry.path().extension().string();
    test_support::HttpResponse response;
    response.content_type = extension == ".html"  ? "text/html; charset=utf-8"
                            : extension == ".js"  ? "text/javascript"
                            : extension == ".css" ? "text/css"
                            : extension == ".svg" ? "image/svg+xml"
                                                  : "application/octet-stream";
    response.body = bytes.str();
    (*files)["/" + fs::relative(entry.path(), FRONTEND_DIR).generic_string()] = response;
  }
  return [files](const test_support::HttpRequest& request) {
    const std::string path = request.path.substr(0, request.path.find('?'));
    const auto found = files->find(path == "/" ? "/index.html" : path);
    if (found != files->end()) return found->second;
    test_support::HttpResponse missing;
    missing.status = 404;
    return missing;
  };
}

double stripped_kib(const std::string& program, const fs::path& dir) {
  const fs::path copy = dir / "stripped";
  const std::string command = "strip -o '" + copy.string() + "' '" + program + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot strip " + program);
  return static_cast<double>(fs::file_size(copy)) / 1024;
}

// The stripped size of `program` as the figure `name`, held under 1 MiB.
Figure size_figure(const std::string& name, const std::string& program, const fs::path& dir) {
  Figure size{"size", name, "KiB", "", false, std::nullopt, 1024, {}, {}};
  size.ours.push_back(stripped_kib(program, dir));
  return size;
}

}  // namespace

std::vector<Figure> measure_startup(const RunOptions& options) {
  MapWatch watch;
  const test_support::HttpServer server(serve_frontend(), test_support::HttpServer::Scheme::https);
  const fs::path dir = fs::temp_directory_path() / ("bench-startup-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Program ours{STARTUP_PROBE_BIN, dir / "ours", ""}, bare{BARE_STARTUP_BIN, dir / "bare", ""};
  // The shell runs its web processes in WebKit's sandbox where bubblewrap works, which the bare
  // view on WebKitGTK 4.1 does not: a second floor does, so that the sandbox's share shows apart.
  // On 6.0 the bare view is sandboxed already.
  const Program sandboxed{BARE_STARTUP_BIN, dir / "sandboxed", "--sandbox"};
  std::vector<const Program*> programs = {&bare, &ours};
  if (separate_sandboxed_floor) programs.insert(programs.begin() + 1, &sandboxed);
  const std::chrono::milliseconds settle = options.quick ? 100ms : 500ms;
  const auto pages = pages_of(server);
  const cpu_set_t all = own_cores();
  const std::vector<cpu_set_t> passes = core_passes();
  UiInstructions instructions(dir);

  std::vector<Figure> figures;
  const auto figure = [&](const std::string& name, const std::string& unit,
                          std::optional<double> max_ratio) -> Figure& {
    figures.push_back(
        {"start-up", name, unit, "bare view", false, max_ratio, std::nullopt, {}, {}});
    return figures.back();
  };
  for (const auto& [page, address] : pages) {
    if (!options.quick)  // both programs meet warm caches and data folders
      for (const Program* p : programs) launch(*p, address, all, watch, 0ms);
    for (const cpu_set_t& cores : passes) {
      const int core_count = CPU_COUNT(&cores);
      const std::size_t first = figures.size();
      for (const char* f : {"window shown", "page loaded"})
        figure(std::string(page) + " " + f, "ms", 1.05);
      figure(std::string(page) + " CPU time to page loaded", "ms", std::nullopt);
      for (const char* kind : {"PSS", "RSS"})
        for (const char* process : {"UI", "web", "network", "total"})
          figure(std::string(page) + " " + kind + " " + process, "MiB",
                 std::string(kind) == "PSS" && std::string(process) == "total"
                     ? std::optional<double>(1.05)
                     : std::nullopt)
              .section = "memory";
      const std::size_t beside_sandboxed = figures.size();
      if (separate_sandboxed_floor) {
        for (const char* f : {"window shown", "page loaded", "CPU time to page loaded"})
          figure(std::string(page) + " " + f, "ms", std::nullopt).floor = "sandboxed";
        for (const char* process : {"UI", "web", "network", "total"}) {
          figure(std::string(page) + " PSS " + process, "MiB", std::nullopt).floor = "sandboxed";
          figures.back().section = "memory";
        }
      }
      for (std::size_t i = first; i < figures.size(); ++i) figures[i].cores = core_count;
      for (int r = 0; r < options.rounds; ++r) {
        // The order changes every round, so that no program always goes first.
        for (std::size_t k = 0; k < programs.size(); ++k) {
          const Program* program = programs[(r + k) % programs.size()];
          const auto values = figures_of(launch(*program, address, cores, watch, settle));
          // The figures beside the sandboxed floor take these values, in this order.
          constexpr std::size_t beside[] = {0, 1, 2, 3, 4, 5, 6};
          if (program == &sandboxed) {
            for (std::size_t k = 0; k < std::size(beside); ++k)
              figures[beside_sandboxed + k].floors.push_back(values[beside[k]]);
            continue;
          }
          const bool mine = program == &ours;
          for (std::size_t i = 0; i < std::size(values); ++i)
            (mine ? figures[first + i].ours : figures[first + i].floors).push_back(values[i]);
          if (mine && separate_sandboxed_floor)
            for (std::size_t k = 0; k < std::size(beside); ++k)
              figures[beside_sandboxed + k].ours.push_back(values[beside[k]]);
        }
        std::fprintf(stderr, "start-up, %s page on %d cores: round %d of %d done\n", page,
                     core_count, r + 1, options.rounds);
      }
    }
    if (!counts_instructions(options)) continue;
    if (options.quick) {
      // The counting launch still runs, once and without figures.
      if (std::string_view(page) == "welcome") instructions.count(ours, address);
      continue;
    }
    // Counted once each: the counts move by about 1 % from launch to launch.
    const double counted_bare = instructions.count(bare, address) / 1e6;
    const double counted_ours = instructions.count(ours, address) / 1e6;
    const std::string name = std::string(page) + " UI instructions to page loaded";
    Figure& beside_bare = figure(name, "millions", std::nullopt);
    beside_bare.ours = {counted_ours};
    beside_bare.floors = {counted_bare};
    if (separate_sandboxed_floor) {
      Figure& beside_sandbox = figure(name, "millions", std::nullopt);
      beside_sandbox.floor = "sandboxed";
      beside_sandbox.ours = {counted_ours};
      beside_sandbox.floors = {instructions.count(sandboxed, address) / 1e6};
    }
    std::fprintf(stderr, "start-up, %s page: instructions counted\n", page);
  }
  // The floor has nothing of the shell to carry: the size is held to a limit of its own.
  figures.push_back(size_figure("stripped executable", QUENMOOR_BIN, dir));
  figures.back().floor = "bare view";
  figures.back().floors.push_back(stripped_kib(BARE_STARTUP_BIN, dir));
  std::error_code ignored;  // a helper process may still be writing its cache
  fs::remove_all(dir, ignored);
  return figures;
}

}  // namespace bench

namespace bench {

std::vector<Figure> startup_beside(const RunOptions& options, const OtherTree& other) {
  MapWatch watch;
  const test_support::HttpServer server(serve_frontend(), test_support::HttpServer::Scheme::https);
  const fs::path dir = fs::temp_directory_path() / ("bench-backends-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Program ours{STARTUP_PROBE_BIN, dir / "ours", ""};
  const Program theirs{other.program(STARTUP_PROBE_BIN), dir / "theirs", ""};
  const Program* programs[] = {&ours, &theirs};
  const std::chrono::milliseconds settle = options.quick ? 100ms : 500ms;
  const auto pages = pages_of(server);
  const cpu_set_t all = own_cores();
  const std::vector<cpu_set_t> passes = core_passes();

  std::vector<Figure> figures;
  for (const auto& [page, address] : pages) {
    if (!options.quick)  // both programs meet warm caches and data folders
      for (const Program* p : programs) launch(*p, address, all, watch, 0ms);
    for (const cpu_set_t& cores : passes) {
      const std::size_t first = figures.size();
      const auto figure = [&](const char* section, const std::string& name, const char* unit) {
        figures.push_back({section,
                           std::string(page) + " " + name,
                           unit,
                           "its " + other.backend + " build",
                           false,
                           std::nullopt,
                           std::nullopt,
                           {},
                           {}});
        figures.back().cores = CPU_COUNT(&cores);
      };
      for (const char* f : {"window shown", "page loaded", "CPU time to page loaded"})
        figure("start-up", f, "ms");
      for (const char* kind : {"PSS", "RSS"})
        for (const char* process : {"UI", "web", "network", "total"})
          figure("memory", std::string(kind) + " " + process, "MiB");
      for (int r = 0; r < options.rounds; ++r) {
        for (int k = 0; k < 2; ++k) {  // the first to start changes every round
          const Program* program = programs[(r + k) % 2];
          const auto values = figures_of(launch(*program, address, cores, watch, settle));
          for (std::size_t i = 0; i < std::size(values); ++i)
            (program == &ours ? figures[first + i].ours : figures[first + i].floors)
                .push_back(values[i]);
        }
        std::fprintf(stderr, "backends, %s page on %d cores: round %d of %d done\n", page,
                     CPU_COUNT(&cores), r + 1, options.rounds);
      }
    }
  }
  // Each executable is held to the limit on its own.
  figures.push_back(size_figure("stripped executable, " + std::string(backend), QUENMOOR_BIN, dir));
  figures.push_back(
      size_figure("stripped executable, " + other.backend, other.program(QUENMOOR_BIN), dir));
  std::error_code ignored;  // a helper process may still be writing its cache
  fs::remove_all(dir, ignored);
  return figures;
}

}  // namespace bench
