#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "casement/app.hpp"

namespace casement::gtk::test_hook {

// The web view of the window labelled `label`, or null. UI thread.
WebKitWebView* webview(App& app, std::string_view label);

}  // namespace casement::gtk::test_hook
