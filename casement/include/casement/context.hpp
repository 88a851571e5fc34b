#pragma once

#include <functional>

#include "casement/manifest.hpp"

namespace casement {

/// Builds the application manifest on a thread of its own (named, 8 MiB stack) and returns it.
/// If the build fails there, the thread's report and one line about the failed context are
/// written to standard error and the process ends with status 101.
AppManifest generate_context(const std::function<AppManifest()>& build);

}  // namespace casement
