/*
 * Runs measuring programs as child processes and turns the values they yield into medians, ratios
 * and verdicts. A command goes from run_child through run_program to start_program; the child's
 * output is read to its end and searched backwards for its last JSON line. A Figure holds one
 * value per round, and print_table and to_json both reduce it with spread, ratios and met, so the
 * table and the JSON give the same verdicts.
 */
#include "rounds.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <boost/json.hpp>

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace bench {
namespace {

namespace json = boost::json;

// `number` is one printf conversion for a double, used three times: "%.2f" gives "1.10 [1.00,
// 1.20]".
std::string format(const Spread& s, const char* number) {
  const std::string f = std::string(number) + " [" + number + ", " + number + "]";
  char text[96];
  std::snprintf(text, sizeof text, f.c_str(), s.median, s.min, s.max);
  return text;
}

// Enough digits for a value of this size, without noise.
const char* number_format(double value) {
  if (value >= 1000) return "%.0f";
  if (value >= 10) return "%.1f";
  if (value >= 1) return "%.2f";
  return "%.3f";
}

json::object to_json(const Spread& s) {
  return {{"median", s.median}, {"min", s.min}, {"max", s.max}};
}

std::string target_text(const Figure& f) {
  char text[32] = "";
  // As in met, a ratio target goes before an absolute limit; with neither the text stays empty.
  if (f.max_ratio)
    std::snprintf(text, sizeof text, "<= %.2fx", *f.max_ratio);
  else if (f.limit)
    std::snprintf(text, sizeof text, "< %g %s", *f.limit, f.unit.c_str());
  return text;
}

}  // namespace

Started start_program(const std::vector<std::string>& command, char* const* environment) {
  // These pointers borrow the strings of `command`, which must stay unchanged until the spawn
  // returns.
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  // The first word is taken as a path, without a search of PATH. The error comes back as the
  // result, not in errno.
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end open, reading the pipe would never come to an end.
  close(out[1]);
  if (error != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + command.front());
  }
  return {pid, out[0]};
}

bool have_valgrind() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

bool counts_instructions(const RunOptions& options) {
  return options.count_instructions && have_valgrind();
}

// Takes the first line of either kind and only its first number: "totals: 1200 30" gives 1200.
std::optional<double> callgrind_total(const std::string& file) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("totals:") || line.starts_with("summary:"))
      return std::stod(line.substr(line.find(':') + 1));
  return std::nullopt;
}

std::vector<std::string> program_command(const char* program, const RunOptions& options,
                                         const char* extra) {
  std::vector<std::string> out{program};
  if (options.quick) out.push_back("--quick");
  if (extra) out.push_back(extra);
  return out;
}

std::string run_program(const std::vector<std::string>& command) {
  const Started child = start_program(command, environ);
  std::string text;
  char buffer[4096];
  // The pipe is emptied before the wait: a child with more output than the pipe holds would
  // otherwise block in its write and never end.
  for (ssize_t n; (n = read(child.output, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(child.output);
  int status = 0;
  waitpid(child.pid, &status, 0);
  // Death by a signal counts as a failure too, not just a status other than 0.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command.front() + " failed: " + text);
  return text;
}

// Walks the lines from the end, `line` being where the current one stops. In "{..}\nbye\n" it
// passes the empty end and "bye", then parses the first line. A line that opens with a brace but
// is not valid JSON makes parse throw; earlier lines are not tried.
json::object run_child(const std::vector<std::string>& command) {
  const std::string text = run_program(command);
  std::size_t line = text.size();
  while (line > 0) {
    const std::size_t begin = text.rfind('\n', line - 1);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    if (text.compare(from, 1, "{") == 0)
      return json::parse(text.substr(from, line - from)).as_object();
    // The first line has been tried, and from - 1 would wrap around.
    if (from == 0) break;
    line = from - 1;
  }
  throw std::runtime_error(command.front() + " gave no figures: " + text);
}

// Sorts its own copy: ratios pairs the caller's values by round, so their order must survive.
Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // An even count has two middle values, and its median lies halfway between them.
  const double median =
      values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return {median, values.front(), values.back()};
}

// Pairs values by index and ignores a round that lacks either one. Without floors the result is
// empty, which spread cannot take, so callers check first.
std::vector<double> ratios(const Figure& f) {
  std::vector<double> out;
  for (std::size_t i = 0; i < f.ours.size() && i < f.floors.size(); ++i)
    out.push_back(f.rate ? f.floors[i] / f.ours[i] : f.ours[i] / f.floors[i]);
  return out;
}

std::optional<bool> met(const Figure& f) {
  // The median of the ratios, not the ratio of the medians: ours 1, 2, 9 over floors 1, 4, 3 gives
  // 1, 0.5, 3 and so 1, not 2/3. Equality passes here, but not for the limit below.
  if (f.max_ratio && !f.floors.empty()) return spread(ratios(f)).median <= *f.max_ratio;
  if (f.limit) return spread(f.ours).median < *f.limit;
  return std::nullopt;
}

void print_table(const std::vector<Figure>& figures, int rounds, const char* ours_name,
                 const char* floor_name) {
  std::printf(
      "median [min, max] of %d alternating rounds; ratio = %s / %s per round for "
      "times and sizes,\n%s / %s for rates: above 1 is always worse\n\n",
      rounds, ours_name, floor_name, floor_name, ours_name);
  std::printf("%-9s %-36s %-5s %-27s %-27s %-13s %-24s %-10s %s\n", "section", "figure", "cores",
              ours_name, floor_name, "floor is", "ratio", "target", "met");
  std::string section;
  for (const Figure& f : figures) {
    // Only neighbours are compared, so the figures of a section must stand together.
    if (f.section != section && !section.empty()) std::printf("\n");
    section = f.section;
    const Spread ours = spread(f.ours);
    // Our median sets the digits for both columns: 12.34 prints as 12.3, and its floor with one
    // decimal too.
    const char* number = number_format(ours.median);
    const std::string name = f.name + " (" + f.unit + ")";
    std::string floor = "-", ratio = "-";
    if (!f.floors.empty()) {
      floor = format(spread(f.floors), number);
      ratio = format(spread(ratios(f)), "%.3f");
    }
    const auto ok = met(f);
    const std::string cores = f.cores ? std::to_string(f.cores) : "-";
    std::printf("%-9s %-36s %-5s %-27s %-27s %-13s %-24s %-10s %s\n", f.section.c_str(),
                name.c_str(), cores.c_str(), format(ours, number).c_str(), floor.c_str(),
                f.floor.empty() ? "-" : f.floor.c_str(), ratio.c_str(), target_text(f).c_str(),
                ok ? (*ok ? "yes" : "NO") : "");
  }
}

json::object to_json(const std::vector<Figure>& figures, const RunOptions& options) {
  json::array list;
  for (const Figure& f : figures) {
    json::object o{{"section", f.section},
                   {"figure", f.name},
                   {"unit", f.unit},
                   {"ours", to_json(spread(f.ours))}};
    if (!f.floors.empty()) {
      o["floor_is"] = f.floor;
      o["floor"] = to_json(spread(f.floors));
      o["ratio"] = to_json(spread(ratios(f)));
    }
    if (f.cores) o["cores"] = f.cores;
    if (f.max_ratio) o["max_ratio"] = *f.max_ratio;
    if (f.limit) o["limit"] = *f.limit;
    // Tests whether there is a verdict, not what it is, so a missed target is still written as
    // false.
    if (const auto ok = met(f)) o["met"] = *ok;
    list.push_back(std::move(o));
  }
  return {{"rounds", options.rounds}, {"quick", options.quick}, {"figures", std::move(list)}};
}

}  // namespace bench
