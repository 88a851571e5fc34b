// The one place where the core, the built-in modules and the platform backend meet.
#include "casement/builder.hpp"

#include <algorithm>

#include "casement/app.hpp"
#include "casement/fatal.hpp"
#include "core/app_internals.hpp"
#include "core/bridge/invoke_key.hpp"
#include "core/runtime.hpp"
#include "modules/core_modules.hpp"

namespace casement {

// Deriving from RuntimeParts lets build() move the collected settings into the Runtime as a plain
// base-class reference.
struct Builder::Parts : RuntimeParts {};

Builder::Builder() : m_parts(std::make_unique<Parts>()) {
  // The handler is installed before the key is made, so it is already in place for the first step
  // here that can fail.
  install_fatal_handler();
  m_parts->invoke_key = expect(make_invoke_key());
}

Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  auto& list = m_parts->plugins;
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const auto& p) { return p->name() == plugin->name(); });
  // A plug-in of the same name takes over the old one's slot, so the order holds: registering a, b
  // and a again leaves the new a ahead of b.
  if (same != list.end())
    *same = std::move(plugin);
  else
    list.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::command_handler(CommandHandler handler) {
  m_parts->command_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  m_parts->setup = std::move(hook);
  return *this;
}

Builder& Builder::default_menu(bool enabled) {
  m_parts->default_menu = enabled;
  return *this;
}

Result<std::unique_ptr<App>> Builder::build(AppManifest manifest) && {
  // The core services come first, in their order, as any plug-in is registered.
  m_parts->services = core_modules();
  // This moves the collected parts out, so a builder can be built from once; the && qualifier
  // makes callers say so with std::move.
  auto runtime = std::make_unique<Runtime>(make_platform_backend(), std::move(manifest),
                                           std::move(static_cast<RuntimeParts&>(*m_parts)));
  auto app = std::make_unique<App>(std::move(runtime));
  // The App has to exist first because the runtime's build takes it by reference. On an error the
  // App is destroyed here together with the Runtime it owns.
  if (auto r = AppInternals::runtime(*app).build(*app); !r) return r.error();
  return app;
}

void Builder::run(AppManifest manifest) && {
  auto app = std::move(*this).build(std::move(manifest));
  // A failed build leaves as an exception. After a good one control does not come back either,
  // since App::run ends the process.
  if (!app)
    throw Unrecoverable("error while running the Casement application: " + app.error().message);
  (*app)->run();
}

}  // namespace casement
