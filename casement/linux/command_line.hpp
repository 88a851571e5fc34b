#pragma once

#include <string>
#include <vector>

namespace casement::gtk {

// The process's command line as the kernel keeps it, the program's name first.
std::vector<std::string> process_command_line();

}  // namespace casement::gtk
