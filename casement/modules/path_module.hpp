#pragma once

#include <memory>

#include <casement/plugin.hpp>

#include "base_dirs.hpp"

namespace casement::modules {

// The path module over fixed facts, for use without an App; setup() leaves them as they are.
std::unique_ptr<Plugin> make_path_module(DirectoryFacts facts);

}  // namespace casement::modules
