#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rounds.hpp"

// The sections of the suite. Each runs its measuring programs, ours and the floor's, alternately
// in fresh processes, and returns its figures.
namespace bench {

// The backend this tree's programs are built on: "gtk3" or "gtk4".
inline constexpr std::string_view backend = BENCH_BACKEND;
// Whether a second floor runs in WebKit's sandbox beside the plain one: WebKitGTK 4.1 runs web
// processes outside it unless asked, and 6.0 always inside, where the bare programs are the
// sandboxed floor already.
inline constexpr bool separate_sandboxed_floor = backend == "gtk3";

// Start-up to the window shown and to the first page loaded, the memory of the program's
// processes once it has, and the stripped size of the executable. Needs an X display.
std::vector<Figure> measure_startup(const RunOptions& options);
// Round trips through the bridge over both transports, against the bare echo.
std::vector<Figure> measure_bridge(const RunOptions& options);
// The bridge's figures in the UI process's instructions, which need valgrind (none without it):
// per 1 MiB round trip over the scheme and per small call over script messages.
std::vector<Figure> count_bridge_instructions(const RunOptions& options);
// The built-in files through the shell's scheme, against a bare program serving them.
std::vector<Figure> measure_assets(const RunOptions& options);
// The built-in files in the UI process's instructions, which need valgrind (none without it):
// per fetch from the shell's scheme, against the floor's handler in the same page.
std::vector<Figure> count_file_instructions(const RunOptions& options);
// Another build tree, on the other backend, whose programs are set beside this tree's own.
struct OtherTree {
  std::string dir;      // its build folder
  std::string backend;  // "gtk3" or "gtk4", from its CMake cache
  // The other tree's build of this tree's program at `path`.
  std::string program(const std::string& path) const;
};
// The build tree at `dir`; throws unless it is one built on the other backend.
OtherTree other_tree(const std::string& dir);

// The two backends side by side, each program of this tree beside the other tree's, in turns:
// start-up and memory (and both executables' sizes), the bridge, the built-in files.
std::vector<Figure> startup_beside(const RunOptions& options, const OtherTree& other);
std::vector<Figure> bridge_beside(const RunOptions& options, const OtherTree& other);
std::vector<Figure> assets_beside(const RunOptions& options, const OtherTree& other);

// The native side alone: time per call (Google Benchmark) and, under valgrind, instructions.
std::vector<Figure> measure_native(const RunOptions& options);

}  // namespace bench
