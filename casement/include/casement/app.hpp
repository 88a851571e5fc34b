#pragma once

#include <memory>
#include <string>

#include "casement/manifest.hpp"
#include "casement/window_event.hpp"

namespace casement {

class Runtime;

// The built application. Owns the manifest, the access rules and the window store.
class App {
 public:
  explicit App(std::unique_ptr<Runtime> runtime);
  ~App();

  // Runs the event loop on the main thread. When the loop ends the exit event is delivered,
  // the shell cleans up and the process ends with status 0.
  [[noreturn]] void run();

  const AppManifest& manifest() const;

  // Adds a listener to the window labelled `label`; false when there is no such window.
  // UI thread only.
  bool listen(std::string_view label, WindowListener listener);

 private:
  friend struct AppInternals;
  std::unique_ptr<Runtime> m_runtime;
};

}  // namespace casement
