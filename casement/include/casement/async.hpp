#pragma once

#include <functional>

namespace casement {

// Runs `task` on the shell's worker pool, created on first use. Any thread. A task answers its
// call through the call's responder, which takes the reply back to the page.
void spawn(std::function<void()> task);

}  // namespace casement
