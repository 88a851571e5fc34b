#pragma once

namespace quenmoor {

// Assembles Quenmoor over Casement and runs it; never returns. A failure ends the process
// with status 101.
[[noreturn]] void run();

}  // namespace quenmoor
