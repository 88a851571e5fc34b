#pragma once

#include <vector>

#include "rounds.hpp"

// The sections of the suite. Each runs its measuring programs, ours and the floor's, alternately
// in fresh processes, and returns its figures.
namespace bench {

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
// The native side alone: time per call (Google Benchmark) and, under valgrind, instructions.
std::vector<Figure> measure_native(const RunOptions& options);

}  // namespace bench
