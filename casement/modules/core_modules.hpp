#pragma once

#include <memory>
#include <vector>

#include <casement/plugin.hpp>

namespace casement {

// The shell's core services as plug-ins, in registration order: path, event, window, webview,
// app, resources, image, menu, then the bridge's channel service, through which a command
// streams data to a page in pieces.
std::vector<std::unique_ptr<Plugin>> core_modules();

}  // namespace casement
