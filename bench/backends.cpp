// The two backends side by side: this tree's measuring programs beside the same programs built on
// the other backend in another tree, started in turns in the same run, round by round.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "sections.hpp"

namespace bench {
namespace {

namespace json = boost::json;

// Runs `program` of this tree and its build in `other` once each; the first to start changes
// every round, so that neither always goes first.
std::pair<json::object, json::object> run_both(int r, const char* program, const OtherTree& other,
                                               const RunOptions& options) {
  std::pair<json::object, json::object> both;
  for (int k = 0; k < 2; ++k) {
    // The sum r + k is even for this tree's turn: round 0 runs ours then theirs, round 1 theirs
    // then ours. The result is stored by owner, not by turn, so `first` is this tree's run in
    // every round.
    if ((r + k) % 2 == 0)
      both.first = run_child(program_command(program, options));
    else
      both.second = run_child(program_command(other.program(program).c_str(), options));
  }
  return both;
}

// A figure both programs give: its key in their figures, its name, unit and section, and
// whether it is a rate.
struct Row {
  // Looked up with `at`, so a key that either program leaves out of its figures ends the
  // comparison with an exception.
  const char* key;
  const char* name;
  const char* unit;
  // True for the rows counted per second, false for those that give a time.
  bool rate;
  const char* section;
};

// JSON may hold a whole figure such as 5 as an integer; `to_number` converts it, where `as_double`
// would throw.
double number(const json::value& v) { return v.to_number<double>(); }

// A figure without samples yet. The other build takes the place of the floor, so its numbers go
// into `floors`.
Figure beside(const char* section, std::string name, const char* unit, bool rate,
              const OtherTree& other) {
  return {section, std::move(name), unit,         "its " + other.backend + " build",
          rate,    std::nullopt,    std::nullopt, {},
          {}};
}

}  // namespace

std::vector<Figure> bridge_beside(const RunOptions& options, const OtherTree& other) {
  const Row rows[] = {
      {"p50", "round trip p50", "ms", false, "bridge"},
      {"p99", "round trip p99", "ms", false, "bridge"},
      {"callsPerSecond", "64 in flight", "calls/s", true, "bridge"},
      {"1MiB", "1 MiB round trip", "ms", false, "bridge"},
      {"16MiB", "16 MiB round trip", "ms", false, "bridge"},
      {"greetP50", "greet p50", "ms", false, "bridge"},
      {"greetP99", "greet p99", "ms", false, "bridge"},
      {"cpu", "one at a time", "us/call", false, "cpu"},
      {"cpuInFlight", "64 in flight", "us/call", false, "cpu"},
      {"cpu1MiB", "1 MiB round trip", "ms", false, "cpu"},
      {"cpu16MiB", "16 MiB round trip", "ms", false, "cpu"},
      {"greetCpu", "greet", "us/call", false, "cpu"},
  };
  const char* transports[] = {"scheme", "message"};
  std::vector<Figure> figures;
  // One figure per transport and row, all of a transport's rows together: 0 to 11 are scheme, 12
  // to 23 message.
  for (const char* transport : transports)
    for (const Row& row : rows)
      figures.push_back(
          beside(row.section, std::string(transport) + " " + row.name, row.unit, row.rate, other));
  for (int r = 0; r < options.rounds; ++r) {
    const auto [ours, theirs] = run_both(r, BRIDGE_PROBE_BIN, other, options);
    // Walks the figures in the order they were made above; both loops must nest alike. The message
    // transport's greet p50 is 12 + 5 = 17.
    std::size_t i = 0;
    for (const char* transport : transports)
      for (const Row& row : rows) {
        figures[i].ours.push_back(number(ours.at(transport).at(row.key)));
        figures[i++].floors.push_back(number(theirs.at(transport).at(row.key)));
      }
    std::fprintf(stderr, "backends, bridge: round %d of %d done\n", r + 1, options.rounds);
  }
  return figures;
}

std::vector<Figure> assets_beside(const RunOptions& options, const OtherTree& other) {
  // Every run is kept, since the file names are known only from the results.
  std::vector<std::pair<json::object, json::object>> runs;
  for (int r = 0; r < options.rounds; ++r) {
    runs.push_back(run_both(r, ASSETS_PROBE_BIN, other, options));
    std::fprintf(stderr, "backends, built-in files: round %d of %d done\n", r + 1, options.rounds);
  }
  // Returns a reference into the run, which must outlive its use.
  const auto files_of = [](const json::object& run) -> const json::object& {
    return run.at("page").at("files").as_object();
  };
  // The names start with a space because they are appended to the file's path.
  const Row measures[] = {
      {"microseconds", " one at a time", "us", false, "files"},
      {"perSecond", " 32 in flight", "req/s", true, "files"},
      {"cpuMicroseconds", " one at a time", "us/req", false, "cpu"},
      {"cpuInFlight", " 32 in flight", "us/req", false, "cpu"},
  };
  std::vector<Figure> files, cpu;
  // This tree's first round names the files, so at least one round must have run.
  for (const auto& [path, unused] : files_of(runs.front().first)) {
    for (const Row& m : measures) {
      Figure f = beside(m.section, std::string(path) + m.name, m.unit, m.rate, other);
      for (const auto& [ours, theirs] : runs) {
        // A pointer rather than `at`, so that the error can name the missing file.
        const json::value* their_file = files_of(theirs).if_contains(path);
        if (!their_file)
          throw std::runtime_error("the two backends' builds serve different files: " +
                                   std::string(path));
        // Both lists grow together, so equal positions belong to the same round.
        f.ours.push_back(number(files_of(ours).at(path).at(m.key)));
        f.floors.push_back(number(their_file->at(m.key)));
      }
      (f.section == "cpu" ? cpu : files).push_back(std::move(f));
    }
  }
  // The loop yields both sections for each file in turn; collecting them apart keeps each section
  // in one piece.
  files.insert(files.end(), cpu.begin(), cpu.end());
  return files;
}

}  // namespace bench
