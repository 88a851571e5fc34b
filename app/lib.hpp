#pragma once

#include <casement/builder.hpp>
#include <casement/command.hpp>

namespace quenmoor {

// The application's command handler: answers `greet` and declines every other command.
bool handle_command(casement::Invocation& call);

// Quenmoor's assembly before its manifest: the builder with the link opener and the command
// handler.
casement::Builder assemble();

// Assembles Quenmoor over Casement and runs it; never returns. A failure ends the process
// with status 101.
[[noreturn]] void run();

}  // namespace quenmoor
