#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace test_support {

// Every process below `root`, at any depth (a sandboxed web process sits under bubblewrap's),
// with its name as /proc shows it: cut to 15 characters.
std::map<pid_t, std::string> descendants(pid_t root);

}  // namespace test_support
