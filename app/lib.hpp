#pragma once

#include <casement/command.hpp>

namespace quenmoor {

// The application's command handler: answers `greet` and declines every other command.
bool handle_command(casement::Invocation& call);

// Assembles Quenmoor over Casement and runs it; never returns. A failure ends the process
// with status 101.
[[noreturn]] void run();

}  // namespace quenmoor
