// The benchmark suite: every figure of the program beside its floor, a bare WebKitGTK program
// doing the same work without the shell, measured alternately in the same run. Prints one table
// and then one JSON object of all figures. Needs an X display (tools/with-display gives one).
//
//   bench_suite [--rounds N] [--quick] [--no-instructions] [section ...]
//   bench_suite [--rounds N] [--quick] --beside <build tree of the other backend>
//
// Sections: startup (with memory and size), bridge, files, native; all when none is named.
// --quick runs one round of a few calls each: it shows that every measurement runs, not how fast.
// --no-instructions leaves out the instruction counts, which take callgrind most of a run's time.
// --beside sets the two backends side by side instead: this tree's programs (start-up, memory,
// bridge, files) beside the same programs of the other tree, built on the other backend.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/json.hpp>

#include "sections.hpp"

int main(int argc, char** argv) try {
  const std::map<std::string, std::function<std::vector<bench::Figure>(const bench::RunOptions&)>>
      sections = {{"startup", bench::measure_startup},
                  {"bridge", bench::measure_bridge},
                  {"files", bench::measure_assets},
                  {"native", bench::measure_native}};
  bench::RunOptions options;
  std::vector<std::string> chosen;
  std::optional<bench::OtherTree> other;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
      options.rounds = 1;
    } else if (arg == "--rounds" && i + 1 < argc) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--no-instructions") {
      options.count_instructions = false;
    } else if (arg == "--beside" && i + 1 < argc) {
      other = bench::other_tree(argv[++i]);
    } else if (sections.count(arg)) {
      chosen.push_back(arg);
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--rounds N] [--quick] [--no-instructions] [startup|bridge|files|native ...]\n"
          "       %s [--rounds N] [--quick] --beside <build tree>\n",
          argv[0], argv[0]);
      return 2;
    }
  }
  if (other && !chosen.empty()) {
    std::fprintf(stderr, "%s: --beside measures sections of its own\n", argv[0]);
    return 2;
  }
  if (chosen.empty()) chosen = {"startup", "bridge", "files", "native"};
  // The measuring programs keep their web data and caches in a home of their own, never the
  // user's, and start no accessibility bus.
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("bench-home-" + std::to_string(getpid()));
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
    setenv(name, (home / name).c_str(), 1);
  // GTK 3 reaches the accessibility bus through its ATK bridge, GTK 4 on its own.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  // Where the session names no runtime folder, the shell names one of its own in the temporary
  // folder and a floor has GLib's stand-in, its cache folder: one inside the home serves both
  // alike, and goes with it.
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  }
  std::vector<bench::Figure> figures;
  const auto add = [&figures](std::vector<bench::Figure> more) {
    for (auto& figure : more) figures.push_back(std::move(figure));
  };
  if (other) {
    add(bench::startup_beside(options, *other));
    add(bench::bridge_beside(options, *other));
    add(bench::assets_beside(options, *other));
  } else {
    for (const std::string& name : chosen) add(sections.at(name)(options));
  }
  const std::string ours(bench::backend);
  bench::print_table(figures, options.rounds, other ? ours.c_str() : "ours",
                     other ? other->backend.c_str() : "floor");
  boost::json::object report = bench::to_json(figures, options);
  report["backend"] = ours;
  if (other) report["beside"] = other->backend;
  std::printf("\n%s\n", boost::json::serialize(report).c_str());
  std::error_code ignored;  // a web process may still be writing its cache
  fs::remove_all(home, ignored);
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench_suite: %s\n", error.what());
  return 1;
}
