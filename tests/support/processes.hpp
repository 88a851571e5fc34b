#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace test_support {

// Every process below `root`, at any depth (a sandboxed web process sits under bubblewrap's),
// with its name as /proc shows it: cut to 15 characters.
std::map<pid_t, std::string> descendants(pid_t root);

// The CPU time, in milliseconds, that process `pid` has used so far, in all its threads, those
// that have ended included, read to the nanosecond from the kernel's clock for the process; 0
// when the process is gone.
double cpu_ms(pid_t pid);

// The CPU time, in milliseconds, that `root` and every process below it have used so far.
double tree_cpu_ms(pid_t root);

}  // namespace test_support
