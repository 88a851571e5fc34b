#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

// The suite's side of the measuring programs: running them, and the statistics and table of the
// figures they give.
namespace bench {

// How the suite runs: rounds per section, and whether each program does only a few calls.
struct RunOptions {
  int rounds = 5;
  bool quick = false;
  bool count_instructions = true;  // where valgrind is installed
};

// A program started with its standard output on a pipe, whose read end the caller closes.
struct Started {
  pid_t pid;
  int output;
};
// Starts `command` (a program and its arguments, no shell) in `environment`, its standard
// output on a pipe; throws when it cannot start.
Started start_program(const std::vector<std::string>& command, char* const* environment);
// The command that runs the measuring `program`: with "--quick" in a quick run, then `extra`.
std::vector<std::string> program_command(const char* program, const RunOptions& options,
                                         const char* extra = nullptr);
// Runs `command` (a program and its arguments, no shell) to its end and returns its standard
// output; throws when it fails.
std::string run_program(const std::vector<std::string>& command);
// Runs `command` (a program and its arguments, no shell) to its end and returns the last line
// of its standard output that is a JSON object; throws when it fails or gives none.
boost::json::object run_child(const std::vector<std::string>& command);

// Whether valgrind is installed: the instruction counts need it.
bool have_valgrind();
// Whether the run counts instructions: asked to, and valgrind is installed.
bool counts_instructions(const RunOptions& options);
// The instructions callgrind counted in the profile it wrote to `file`; nothing when the file
// is missing or gives no totals.
std::optional<double> callgrind_total(const std::string& file);

// One figure: our value and the floor's, one per round, measured alternately. Per round, the
// ratio is ours over the floor's for a time or a size and the floor's over ours for a rate, so
// that above 1 is always worse. A figure without a floor is held to an absolute `limit`.
struct Figure {
  std::string section;  // "start-up", "bridge", ...
  std::string name;     // "scheme p50"
  std::string unit;     // "ms"
  std::string floor;    // what the floor is: "bare echo"; empty when there is none
  bool rate = false;    // higher is better
  std::optional<double> max_ratio;
  std::optional<double> limit;  // without a floor: the most our median may be
  std::vector<double> ours;
  std::vector<double> floors;
  int cores = 0;  // how many cores both programs could run on; 0 where that is not the question
};

struct Spread {
  double median = 0, min = 0, max = 0;
};
// The median, the least and the greatest of `values` (not empty).
Spread spread(std::vector<double> values);

// The ratio of round i of `figure`.
std::vector<double> ratios(const Figure& figure);
// Whether the figure meets its target; nothing when it has none.
std::optional<bool> met(const Figure& figure);

// Prints the figures as one table: ours, the floor's and the ratio, each as median [min, max];
// the columns of ours and the floor's are headed `ours_name` and `floor_name`.
void print_table(const std::vector<Figure>& figures, int rounds, const char* ours_name = "ours",
                 const char* floor_name = "floor");
// The figures as one JSON object.
boost::json::object to_json(const std::vector<Figure>& figures, const RunOptions& options);

}  // namespace bench
