#include "processes.hpp"

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace test_support {

std::map<pid_t, std::string> descendants(pid_t root) {
  namespace fs = std::filesystem;
  std::map<pid_t, std::pair<pid_t, std::string>> all;  // pid: parent, name
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    pid_t parent = 0;
    char state = 0;
    std::sscanf(line.c_str() + close + 2, "%c %d", &state, &parent);
    all[std::stoi(pid)] = {parent, line.substr(open + 1, close - open - 1)};
  }
  std::map<pid_t, std::string> found;
  for (const auto& [pid, process] : all)
    for (pid_t up = process.first; up > 1; up = all.count(up) ? all[up].first : 0)
      if (up == root) {
        found[pid] = process.second;
        break;
      }
  return found;
}

double cpu_ms(pid_t pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

double tree_cpu_ms(pid_t root) {
  double total = cpu_ms(root);
  for (const auto& [pid, name] : descendants(root)) total += cpu_ms(pid);
  return total;
}

}  // namespace test_support
