// The bridge and built-in file sections: each program measures in its own page and prints its
// figures; the suite pairs them round by round.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "sections.hpp"

namespace bench {
namespace {

namespace json = boost::json;

// One round's figures of the programs: the floor, the floor in WebKit's sandbox (only where the
// floor does not run there already) and ours.
struct Round {
  json::object bare, sandboxed, ours;
};

// Runs the programs of round `r`; the order changes every round, so that no program always goes
// first.
Round run_round(int r, const char* bare_program, const char* our_program,
                const RunOptions& options) {
  Round round;
  const int programs = separate_sandboxed_floor ? 3 : 2;
  for (int k = 0; k < programs; ++k) {
    // Without the sandboxed floor, the two programs are 0 and 2.
    switch (separate_sandboxed_floor ? (r + k) % 3 : (r + k) % 2 * 2) {
      case 0:
        round.bare = run_child(program_command(bare_program, options));
        break;
      case 1:
        round.sandboxed = run_child(program_command(bare_program, options, "--sandbox"));
        break;
      default:
        round.ours = run_child(program_command(our_program, options));
        break;
    }
  }
  return round;
}

double number(const json::value& v) { return v.to_number<double>(); }

const json::object& files_of(const json::object& run) {
  return run.at("page").at("files").as_object();
}

// Both programs must have served the same files alike, each naming its own page as the reader,
// and every fetch of the bare page must have reached its handler rather than a cache.
void check_alike(const json::object& bare, const json::object& shell) {
  const auto fail = [](const std::string& what) {
    throw std::runtime_error("the two programs are not comparable: " + what);
  };
  if (number(bare.at("answered")) < number(bare.at("page").at("requests")))
    fail("some of the bare page's fetches did not reach its handler");
  if (files_of(bare).size() != files_of(shell).size()) fail("they serve different files");
  for (const auto& [path, ours] : files_of(shell)) {
    const auto* theirs = files_of(bare).if_contains(path);
    if (!theirs) fail(std::string(path) + " is not served by the bare program");
    for (const char* field : {"size", "type"})
      if (theirs->at(field) != ours.at(field))
        fail(std::string(path) + " differs in " + field + ": " +
             json::serialize(theirs->at(field)) + " and " + json::serialize(ours.at(field)));
    if (theirs->at("reader") != bare.at("page").at("origin") ||
        ours.at("reader") != shell.at("page").at("origin"))
      fail(std::string(path) + " names another reader than its page");
  }
}

// The shell's page also fetched each file from the shell's scheme and from the floor's handler in
// turns; every fetch of the floor's side must have reached its handler.
const json::object& pairs_of(const json::object& run) {
  return run.at("page").at("pairs").as_object();
}

void check_pairs(const json::object& shell) {
  if (number(shell.at("pairAnswered")) < number(pairs_of(shell).at("floorRequests")))
    throw std::runtime_error(
        "the two handlers of one page are not comparable: some fetches did not reach the floor's");
}

}  // namespace

std::vector<Figure> measure_bridge(const RunOptions& options) {
  // Each figure of the bridge, the floor it is held to and the target. The figures of section
  // "cpu" are the CPU time all of each program's processes spent on the same calls: it moves far
  // less with the machine's load than the times, which the targets are set on.
  struct Row {
    const char* transport;
    const char* key;
    const char* name;
    const char* unit;
    bool rate;
    const char* floor;  // the bare echo's run: scheme, framed or message
    std::optional<double> max_ratio;
    const char* floor_key = nullptr;  // the floor's figure, when not `key`
    const char* section = "bridge";
  };
  std::vector<Row> rows = {
      {"scheme", "p50", "round trip p50", "ms", false, "framed", 1.10},
      {"scheme", "p99", "round trip p99", "ms", false, "framed", 1.25},
      {"scheme", "callsPerSecond", "64 in flight", "calls/s", true, "framed", 1.10},
      {"scheme", "1MiB", "1 MiB round trip", "ms", false, "scheme", 1.05},
      {"scheme", "16MiB", "16 MiB round trip", "ms", false, "scheme", 1.05},
      {"scheme", "greetP50", "greet p50", "ms", false, "framed", std::nullopt, "p50"},
      {"scheme", "greetP99", "greet p99", "ms", false, "framed", std::nullopt, "p99"},
      {"message", "p50", "round trip p50", "ms", false, "message", 1.10},
      {"message", "p99", "round trip p99", "ms", false, "message", 1.25},
      {"message", "callsPerSecond", "64 in flight", "calls/s", true, "message", 1.10},
      {"message", "1MiB", "1 MiB round trip", "ms", false, "message", 1.10},
      {"message", "16MiB", "16 MiB round trip", "ms", false, "message", 1.10},
      {"message", "greetP50", "greet p50", "ms", false, "message", std::nullopt, "p50"},
      {"message", "greetP99", "greet p99", "ms", false, "message", std::nullopt, "p99"},
  };
  // Each transport's CPU figures, held to the floors of its time figures: over the scheme, the
  // framed echo for small calls and the bare echo for payloads; over script messages, the
  // message echo for both.
  for (const auto& [transport, small, payload] :
       {std::tuple{"scheme", "framed", "scheme"}, {"message", "message", "message"}}) {
    const std::optional<double> none;
    rows.push_back(
        {transport, "cpu", "one at a time", "us/call", false, small, none, nullptr, "cpu"});
    rows.push_back(
        {transport, "cpuInFlight", "64 in flight", "us/call", false, small, none, nullptr, "cpu"});
    rows.push_back(
        {transport, "cpu1MiB", "1 MiB round trip", "ms", false, payload, none, nullptr, "cpu"});
    rows.push_back(
        {transport, "cpu16MiB", "16 MiB round trip", "ms", false, payload, none, nullptr, "cpu"});
    rows.push_back({transport, "greetCpu", "greet", "us/call", false, small, none, "cpu", "cpu"});
  }
  std::vector<Figure> figures;
  for (const Row& row : rows)
    figures.push_back({row.section,
                       std::string(row.transport) + " " + row.name,
                       row.unit,
                       std::string(row.floor) + " echo",
                       row.rate,
                       row.max_ratio,
                       std::nullopt,
                       {},
                       {}});
  // Figures set beside another run of the bare program, without a target, row by row: ours (or
  // the bare program's own run `ours_run`) against the bare program's run `floor_run`, of its
  // sandboxed start where `sandboxed` is set (no `floor_run`: each row's own floor).
  struct Beside {
    const char* section;
    const char* prefix;
    const char* suffix;
    const char* floor_is;
    bool ours_from_bare;
    const char* ours_run;
    const char* floor_run;
    std::size_t first_row, count;
    bool sandboxed = false;
    std::size_t first_figure = 0;
  };
  Beside besides[] = {
      // Whether the framed call would cost less sent as an XMLHttpRequest than by fetch: ours is
      // fetch here, the floor XMLHttpRequest.
      {"fetch", "framed echo ", " by fetch", "by XHR", true, "framed", "framedXhr", 0, 5},
      // How much of the script messages' small-call figures the contract's framing alone costs:
      // ours beside the message echo with the same framing.
      {"framing", "message ", "", "framed msg echo", false, "message", "framedMessage", 7, 3},
      // The same for the scheme's payloads, held to the bare echo: its framing sends the
      // payload with the bridge's headers and content type.
      {"framing", "scheme ", "", "framed echo", false, "scheme", "framed", 3, 2},
      // The script messages' figures beside the message echo answered as the shell answers,
      // through WebKit's reply to each message instead of an evaluated script.
      {"reply", "message ", "", "reply msg echo", false, "message", "reply", 7, 5},
      // Every figure with a target beside its floor started as the shell starts its web
      // process, in WebKit's sandbox, which the bare program does not use by default.
      {"sandbox", "scheme ", "", "sandboxed", false, nullptr, nullptr, 0, 5, true},
      {"sandbox", "message ", "", "sandboxed", false, nullptr, nullptr, 7, 5, true},
  };
  for (Beside& beside : besides) {
    beside.first_figure = figures.size();
    if (beside.sandboxed && !separate_sandboxed_floor) beside.count = 0;
    for (std::size_t i = beside.first_row; i < beside.first_row + beside.count; ++i)
      figures.push_back({beside.section,
                         std::string(beside.prefix) + rows[i].name + beside.suffix,
                         rows[i].unit,
                         beside.floor_is,
                         rows[i].rate,
                         std::nullopt,
                         std::nullopt,
                         {},
                         {}});
  }
  for (int r = 0; r < options.rounds; ++r) {
    const auto [bare, sandboxed, ours] = run_round(r, BARE_ECHO_BIN, BRIDGE_PROBE_BIN, options);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      figures[i].ours.push_back(number(ours.at(row.transport).at(row.key)));
      figures[i].floors.push_back(
          number(bare.at(row.floor).at(row.floor_key ? row.floor_key : row.key)));
    }
    for (const Beside& beside : besides) {
      for (std::size_t i = 0; i < beside.count; ++i) {
        const Row& row = rows[beside.first_row + i];
        Figure& f = figures[beside.first_figure + i];
        const char* ours_run = beside.ours_run ? beside.ours_run : row.transport;
        f.ours.push_back(number((beside.ours_from_bare ? bare : ours).at(ours_run).at(row.key)));
        const char* floor_run = beside.floor_run ? beside.floor_run : row.floor;
        f.floors.push_back(number((beside.sandboxed ? sandboxed : bare).at(floor_run).at(row.key)));
      }
    }
    std::fprintf(stderr, "bridge: round %d of %d done\n", r + 1, options.rounds);
  }
  for (Figure& counted : count_bridge_instructions(options)) figures.push_back(std::move(counted));
  return figures;
}

std::vector<Figure> measure_assets(const RunOptions& options) {
  std::vector<json::object> bare, sandboxed, ours;
  for (int r = 0; r < options.rounds; ++r) {
    Round round = run_round(r, BARE_ASSETS_BIN, ASSETS_PROBE_BIN, options);
    bare.push_back(std::move(round.bare));
    sandboxed.push_back(std::move(round.sandboxed));
    ours.push_back(std::move(round.ours));
    check_alike(bare.back(), ours.back());
    if (separate_sandboxed_floor) check_alike(sandboxed.back(), ours.back());
    check_pairs(ours.back());
    std::fprintf(stderr, "built-in files: round %d of %d done\n", r + 1, options.rounds);
  }
  // What the page measures of each file, each held to the floor serving uncompressed bytes;
  // the CPU time of all the program's processes per request, beside the times, moves far less
  // with the machine's load.
  struct Measure {
    const char* key;
    const char* name;
    const char* unit;
    bool rate;
    std::optional<double> max_ratio;
    const char* section;
  };
  const Measure measures[] = {
      {"microseconds", " one at a time", "us", false, 1.0, "files"},
      {"perSecond", " 32 in flight", "req/s", true, 1.0, "files"},
      {"cpuMicroseconds", " one at a time", "us/req", false, std::nullopt, "cpu"},
      {"cpuInFlight", " 32 in flight", "us/req", false, std::nullopt, "cpu"},
  };
  std::vector<Figure> files, cpu, beside_sandboxed, same_page;
  for (const auto& [path, unused] : files_of(ours.front())) {
    for (const Measure& m : measures) {
      Figure f{m.section,
               std::string(path) + m.name,
               m.unit,
               "uncompressed",
               m.rate,
               m.max_ratio,
               std::nullopt,
               {},
               {}};
      // The same figure beside the floor run in WebKit's sandbox, as the shell's web process
      // runs, and beside the floor's handler in the shell's own page, where the two handlers
      // took turns in one process.
      Figure s = f, p = f;
      s.section = "sandbox";
      s.floor = "sandboxed";
      p.section = "same page";
      p.floor = "its handler";
      s.max_ratio = p.max_ratio = std::nullopt;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        f.ours.push_back(number(files_of(ours[i]).at(path).at(m.key)));
        f.floors.push_back(number(files_of(bare[i]).at(path).at(m.key)));
        if (separate_sandboxed_floor)
          s.floors.push_back(number(files_of(sandboxed[i]).at(path).at(m.key)));
        const json::object& pairs = pairs_of(ours[i]);
        p.ours.push_back(number(pairs.at("ours").at(path).at(m.key)));
        p.floors.push_back(number(pairs.at("floor").at(path).at(m.key)));
      }
      s.ours = f.ours;
      (f.section == "cpu" ? cpu : files).push_back(std::move(f));
      if (separate_sandboxed_floor) beside_sandboxed.push_back(std::move(s));
      same_page.push_back(std::move(p));
    }
  }
  std::vector<Figure> figures = std::move(files);
  figures.insert(figures.end(), cpu.begin(), cpu.end());
  figures.insert(figures.end(), beside_sandboxed.begin(), beside_sandboxed.end());
  figures.insert(figures.end(), same_page.begin(), same_page.end());
  for (Figure& counted : count_file_instructions(options)) figures.push_back(std::move(counted));
  return figures;
}

}  // namespace bench
