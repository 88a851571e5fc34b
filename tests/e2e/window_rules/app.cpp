// Four windows over blank pages, shown in this order: "Lowered" stays below other windows;
// "Plain" asks nothing of the window manager; "Ruled" has a largest size beside its smallest,
// stays above other windows and off the task bar, and does not take the focus when shown;
// "Unfocusable", placed clear of the others, never takes the keyboard focus.
#include <casement/builder.hpp>
#include <casement/context.hpp>

#include "context.hpp"

namespace rules_e2e {
casement::AppManifest generated_manifest(const casement::AssetStore& assets);
}  // namespace rules_e2e

int main() {
  casement::Builder builder;
  std::move(builder).run(casement::generate_context(
      [] { return rules_e2e::generated_manifest(quenmoor::packed_assets()); }));
}
