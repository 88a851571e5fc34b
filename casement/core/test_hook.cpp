/*
 * Forwards each call to the application's Runtime through AppInternals and keeps no state. The
 * ledger misses earlier traffic, so ask for it before sending what is to be counted.
 */
#include "core/test_hook.hpp"

#include "core/app_internals.hpp"

namespace casement::test_hook {

void post(App& app, std::function<void()> task) {
  AppInternals::runtime(app).backend().post(std::move(task));
}

const std::string& invoke_key(const App& app) { return AppInternals::runtime(app).invoke_key(); }

std::vector<PageScript> page_scripts(const App& app, std::string_view label) {
  return AppInternals::runtime(app).page_scripts(label);
}

std::shared_ptr<const ExchangeLedger> keep_exchange_ledger(App& app) {
  return AppInternals::runtime(app).keep_ledger();
}

}  // namespace casement::test_hook
