#pragma once

#include "linux/webkit.hpp"

#include <filesystem>
#include <string_view>

#include "casement/app.hpp"

namespace casement::gtk::test_hook {

// The web view of the window labelled `label`, or null. UI thread.
WebKitWebView* webview(App& app, std::string_view label);

// Points the look for NVIDIA's kernel module at `folder` in place of /sys/module. Before the
// application is built.
void set_kernel_modules_folder(const std::filesystem::path& folder);

}  // namespace casement::gtk::test_hook
