#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <casement/plugin.hpp>
#include <casement/window_event.hpp>

namespace casement::modules {

// What the app module answers with, read from the App once at setup.
struct AppFacts {
  std::string version;     // the package version, as SemVer text
  std::string name;        // the product name
  std::string identifier;  // the application identifier
  // Adds a listener to the window with the given label (App::listen); false when there is none.
  // Empty: registrations are kept until removed, whatever happens to their window.
  std::function<bool(std::string_view, WindowListener)> listen;
};

// The app module over fixed facts, for use without an App; setup() leaves them as they are.
std::unique_ptr<Plugin> make_app_module(AppFacts facts);

}  // namespace casement::modules
