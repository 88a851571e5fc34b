#pragma once

#include <functional>

namespace casement {

/// Runs `task` on a worker of the shell's async runtime (a thread pool shared by the process,
/// started on first use). Any thread. A task must not touch windows or web views: it answers its
/// call through the call's responder, which takes the reply back to the page. A task that
/// throws is reported to the diagnostics and dropped with what it held, so a call it left
/// unanswered gets "the command ended without answering".
void spawn(std::function<void()> task);

}  // namespace casement
