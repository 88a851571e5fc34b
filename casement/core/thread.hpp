#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace casement {

// Whether the caller runs on the process's main thread.
bool is_main_thread();

// "main" on the main thread, else the thread's system name.
std::string current_thread_name();

// Names the calling thread, as far as the system keeps names.
void name_this_thread(const std::string& name);

// Runs `body` on a new thread named `name` with a stack of exactly `stack_bytes`, and waits for
// it. Returns false when `body` failed; the failure's report has then been written. A thread
// that cannot be created is an Unrecoverable on the calling thread.
bool run_on_thread(const std::string& name, std::size_t stack_bytes,
                   const std::function<void()>& body);

}  // namespace casement
