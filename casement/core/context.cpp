#include "casement/context.hpp"

#include <optional>

#include "casement/fatal.hpp"
#include "core/thread.hpp"

namespace casement {

AppManifest generate_context(const std::function<AppManifest()>& build) {
  install_fatal_handler();
  std::optional<AppManifest> manifest;
  // The generated initialisation code is large and needs a deep stack.
  constexpr std::size_t stack_bytes = 8 * 1024 * 1024;
  const bool ok = run_on_thread("build-manifest", stack_bytes, [&] { manifest = build(); });
  if (!ok) fatal_exit("error: the generated Casement application context failed during creation");
  if (!manifest) throw Unrecoverable("threads should not terminate unexpectedly");
  return std::move(*manifest);
}

}  // namespace casement
