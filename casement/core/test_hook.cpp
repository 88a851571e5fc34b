/*
 * Forwards each hook through `AppInternals::runtime` to the app's runtime or its backend, so
 * callers act on the same live objects as the application.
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

}  // namespace casement::test_hook
