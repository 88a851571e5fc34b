#pragma once

#include <casement/asset_store.hpp>
#include <casement/manifest.hpp>

// The compiled-in context of the program, generated at build time.
namespace quenmoor {

// The built-in page files.
const casement::AssetStore& packed_assets();

// The application manifest over `assets`. The three conversions it makes (window address,
// package version, window patterns) raise an Unrecoverable when they fail.
casement::AppManifest generated_manifest(const casement::AssetStore& assets);

}  // namespace quenmoor
