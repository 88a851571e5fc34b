/*
 * Registers the link opener and command handler, then runs the builder with the manifest.
 */
#include "lib.hpp"

#include <casement/builder.hpp>
#include <casement/context.hpp>
#include <opener/opener.hpp>

#include "context.hpp"

namespace quenmoor {

casement::Builder assemble() {
  casement::Builder builder;
  builder.plugin(opener::make_plugin({.open_links = true}));
  builder.command_handler(handle_command);
  return builder;
}

void run() {
  casement::Builder builder = assemble();
  // Passed as a callable, so a failing conversion raises its Unrecoverable inside
  // generate_context.
  auto manifest = casement::generate_context([] { return generated_manifest(packed_assets()); });
  std::move(builder).run(std::move(manifest));
}

}  // namespace quenmoor
