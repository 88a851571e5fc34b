// The instruction counts of the bridge and file sections: the UI process's instructions per call
// or fetch, counted by callgrind in counting runs of ours and of the floor
// (`--count-instructions`), where each page marks the calls it counts.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "sections.hpp"

namespace bench {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

// The UI process's instructions per call, counted by callgrind in one counting run of
// `program`, for each of the run's transports: a figure the machine's load does not move, beside
// times it moves by a fifth. The web and network processes run outside valgrind, which cannot
// follow them into the sandbox.
std::map<std::string, double> counted_instructions(const char* program, const RunOptions& options,
                                                   const char* extra = nullptr) {
  const fs::path dir = fs::temp_directory_path() / ("bench-counting-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "callgrind.out";
  std::vector<std::string> counting = {"/usr/bin/valgrind", "-q", "--tool=callgrind",
                                       "--trace-children=no",
                                       "--callgrind-out-file=" + out.string()};
  for (std::string& part : program_command(program, options, extra))
    counting.push_back(std::move(part));
  counting.push_back("--count-instructions");
  const json::object report = run_child(counting);
  std::map<std::string, double> per_call;
  // One count per transport, or per file and handler.
  for (const auto& [transport, run] : report) {
    // The counts between the page's two marks are in the dump its second mark names.
    const std::string dump = std::to_string(run.at("dump").to_number<int>());
    const auto counted = callgrind_total(out.string() + "." + dump);
    const double calls = run.at("counted").to_number<double>();
    if (!counted || calls < 1)
      throw std::runtime_error(std::string(program) + ": callgrind counted no " +
                               std::string(transport) + " calls");
    per_call[transport] = *counted / calls;
  }
  fs::remove_all(dir);
  return per_call;
}

// Whether a section gives instruction figures: not without valgrind, nor in a quick run, which
// still makes `program`'s counting run once, without figures, so that it cannot rot.
bool gives_counts(const char* program, const RunOptions& options) {
  if (!counts_instructions(options)) return false;
  if (options.quick) counted_instructions(program, options);
  return !options.quick;
}

}  // namespace

std::vector<Figure> count_bridge_instructions(const RunOptions& options) {
  std::vector<Figure> figures;
  if (!gives_counts(BRIDGE_PROBE_BIN, options)) return figures;
  // Counted twice each, in turns, beside the bare echo and (on WebKitGTK 4.1) beside it in WebKit's
  // sandbox. The counts move by a few per cent from run to run: how many turns the main loop takes
  // over one answer depends on timing. Small calls over the scheme are set beside the framed echo
  // of the bare program's plain run, and small calls over script messages beside its two message
  // echoes: answered by an evaluated script and by WebKit's reply.
  struct Counted {
    const char* name;
    const char* unit;
    double scale;
    const char* ours_run;
    const char* floor_run;
    const char* floor;
    bool sandboxed;
  };
  const Counted counts[] = {
      {"scheme 1 MiB round trip, UI process", "millions", 1e6, "scheme", "scheme", "scheme echo",
       false},
      {"scheme 1 MiB round trip, UI process", "millions", 1e6, "scheme", "scheme", "sandboxed",
       true},
      {"scheme call, UI process", "thousands", 1e3, "schemeCall", "framed", "framed echo", false},
      {"message call, UI process", "thousands", 1e3, "message", "message", "message echo", false},
      {"message call, UI process", "thousands", 1e3, "message", "reply", "reply msg echo", false},
  };
  for (const Counted& row : counts)
    if (separate_sandboxed_floor || !row.sandboxed)
      figures.push_back({"instructions",
                         row.name,
                         row.unit,
                         row.floor,
                         false,
                         std::nullopt,
                         std::nullopt,
                         {},
                         {}});
  for (int k = 0; k < 2; ++k) {
    const auto bare = counted_instructions(BARE_ECHO_BIN, options);
    const auto sandboxed =
        separate_sandboxed_floor ? counted_instructions(BARE_ECHO_BIN, options, "--sandbox") : bare;
    const auto ours = counted_instructions(BRIDGE_PROBE_BIN, options);
    std::size_t i = 0;
    for (const Counted& row : counts) {
      if (!separate_sandboxed_floor && row.sandboxed) continue;
      figures[i].ours.push_back(ours.at(row.ours_run) / row.scale);
      figures[i].floors.push_back((row.sandboxed ? sandboxed : bare).at(row.floor_run) / row.scale);
      ++i;
    }
  }
  std::fprintf(stderr, "bridge: instructions counted\n");
  return figures;
}

std::vector<Figure> count_file_instructions(const RunOptions& options) {
  std::vector<Figure> figures;
  if (!gives_counts(ASSETS_PROBE_BIN, options)) return figures;
  // Both handlers are counted in one process, the shell's, as the "same page" rows time them:
  // the counts differ only by what each handler costs WebKit's side of a request and by its own
  // work. Two counting runs.
  std::map<std::string, Figure> files;
  for (int k = 0; k < 2; ++k) {
    for (const auto& [key, per_fetch] : counted_instructions(ASSETS_PROBE_BIN, options)) {
      // Each key is the file's path, a space and the handler: "ours" or "floor".
      const std::size_t space = key.rfind(' ');
      const std::string path = key.substr(0, space);
      auto [at, added] = files.try_emplace(path);
      Figure& figure = at->second;
      if (added)
        figure = {"instructions",
                  path + " one at a time, UI process",
                  "thousands",
                  "its handler",
                  false,
                  std::nullopt,
                  std::nullopt,
                  {},
                  {}};
      (key.substr(space + 1) == "ours" ? figure.ours : figure.floors).push_back(per_fetch / 1e3);
    }
  }
  for (auto& [path, figure] : files) figures.push_back(std::move(figure));
  std::fprintf(stderr, "built-in files: instructions counted\n");
  return figures;
}

}  // namespace bench
