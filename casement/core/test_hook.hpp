#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "casement/app.hpp"
#include "core/bridge/page_scripts.hpp"

// What Casement's own in-process tests and benchmarks may reach beyond the public interface.
namespace casement::test_hook {

// Runs `task` on the UI thread, always later. Any thread.
void post(App& app, std::function<void()> task);

// The run's invoke key.
const std::string& invoke_key(const App& app);

// The scripts injected into every page of the web view of window `label`, in order.
std::vector<PageScript> page_scripts(const App& app, std::string_view label);

}  // namespace casement::test_hook
