// The native section: native_bench's cases timed by Google Benchmark (the repetitions give the
// spread), and, where valgrind is installed, counted in instructions by callgrind, a figure the
// machine's load does not move. This machine's kernel gives no hardware counters to perf, so
// callgrind is the counter.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/json.hpp>

#include "sections.hpp"

namespace bench {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

constexpr double call_limit_ns = 5000;  // the native side of a call
constexpr long counted_calls = 2000;

// Instructions per call of `name`, by callgrind over `counted_calls` calls.
double instructions(const std::string& name, const fs::path& dir) {
  const fs::path out = dir / "callgrind.out";
  run_child({"/usr/bin/valgrind", "--tool=callgrind", "--collect-atstart=no",
             "--callgrind-out-file=" + out.string(), NATIVE_BENCH_BIN, "--instructions", name,
             std::to_string(counted_calls)});
  if (const auto total = callgrind_total(out.string())) return *total / counted_calls;
  throw std::runtime_error("callgrind gave no totals for " + name);
}

}  // namespace

std::vector<Figure> measure_native(const RunOptions& options) {
  const int repetitions = options.quick ? 1 : std::max(options.rounds, 5) * 2;
  const fs::path dir = fs::temp_directory_path() / ("bench-native-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path timings = dir / "timings.json";
  run_program({NATIVE_BENCH_BIN, "--benchmark_out_format=json",
               "--benchmark_out=" + timings.string(),
               "--benchmark_repetitions=" + std::to_string(repetitions),
               std::string("--benchmark_min_time=") + (options.quick ? "0.001" : "0.1")});
  std::ifstream timings_file(timings);
  std::stringstream timings_text;
  timings_text << timings_file.rdbuf();
  const json::object timed = json::parse(timings_text.str()).as_object();
  std::vector<Figure> figures;
  std::map<std::string, std::size_t> index;
  for (const json::value& run : timed.at("benchmarks").as_array()) {
    const json::object& r = run.as_object();
    if (r.contains("run_type") && r.at("run_type") != "iteration") continue;
    const std::string name(r.at("run_name").as_string());
    if (!index.count(name)) {
      index[name] = figures.size();
      const bool bridge_call = !name.starts_with("file ");
      figures.push_back({"native",
                         name,
                         "ns",
                         "",
                         false,
                         std::nullopt,
                         bridge_call ? std::optional<double>(call_limit_ns) : std::nullopt,
                         {},
                         {}});
    }
    figures[index[name]].ours.push_back(r.at("real_time").to_number<double>());
  }
  if (figures.empty()) throw std::runtime_error("native_bench ran no case");

  if (options.quick) {
    // The counting mode still runs, without valgrind and without figures.
    run_child({NATIVE_BENCH_BIN, "--instructions", figures.front().name, "10"});
  } else if (counts_instructions(options)) {
    const std::size_t cases = figures.size();
    for (std::size_t i = 0; i < cases; ++i) {
      Figure counted{
          "native", figures[i].name, "instructions", "", false, std::nullopt, std::nullopt, {}, {}};
      counted.ours.push_back(instructions(figures[i].name, dir));
      figures.push_back(std::move(counted));
      std::fprintf(stderr, "native: %s counted\n", figures[i].name.c_str());
    }
  }
  fs::remove_all(dir);
  return figures;
}

}  // namespace bench
