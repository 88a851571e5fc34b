#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "casement/app.hpp"
#include "core/bridge/page_scripts.hpp"
#include "core/exchange_ledger.hpp"

// What Casement's own in-process tests and benchmarks may reach beyond the public interface.
namespace casement::test_hook {

// Runs `task` on the UI thread, always later. Any thread.
void post(App& app, std::function<void()> task);

// The run's invoke key.
const std::string& invoke_key(const App& app);

// The scripts injected into every page of the web view of window `label`, in order.
std::vector<PageScript> page_scripts(const App& app, std::string_view label);

// The books of every bridge request, script message and built-in file request that the
// application receives from now on, and of the answers it hands back. UI thread.
std::shared_ptr<const ExchangeLedger> keep_exchange_ledger(App& app);

}  // namespace casement::test_hook
