#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casement/manifest.hpp"
#include "casement/window.hpp"
#include "casement/window_event.hpp"

namespace casement {

class Runtime;

/// The built application. Owns the manifest, the access rules and the window store.
class App {
 public:
  /// Made by Builder::build(); Runtime is internal to the shell, so a program does not make one.
  explicit App(std::unique_ptr<Runtime> runtime);
  ~App();

  /// Runs the event loop on the main thread. When the loop ends the exit event is delivered,
  /// the shell cleans up and the process ends with status 0.
  [[noreturn]] void run();

  /// The compiled-in configuration the application was built from.
  const AppManifest& manifest() const;

  /// Adds a listener to the window labelled `label`; false when there is no such window.
  /// UI thread only.
  bool listen(std::string_view label, WindowListener listener);

  /// The labels of the open windows, in the order they were made. UI thread only.
  std::vector<std::string> window_labels() const;
  /// The window labelled `label` as it is now, or nothing. UI thread only.
  std::optional<WindowState> window(std::string_view label) const;
  /// Maximises the window labelled `label`, or restores it when it is maximised; false when there
  /// is no such window. UI thread only.
  bool toggle_maximize(std::string_view label);
  /// Runs `script` in the page the window labelled `label` shows now; false when there is no such
  /// window. The script may name the bridge's page globals by the placeholders that page scripts
  /// use (plugin.hpp). UI thread only.
  bool evaluate(std::string_view label, const std::string& script);

  /// The displays, in the desktop's order. UI thread only.
  std::vector<Monitor> monitors() const;
  /// The display the desktop calls primary, or the first where it names none; nothing when
  /// there is no display. UI thread only.
  std::optional<Monitor> primary_monitor() const;
  /// The pointer's position on the desktop. UI thread only.
  PhysicalPosition cursor_position() const;

  /// The arguments the process was started with, the program's name first.
  const std::vector<std::string>& arguments() const;

 private:
  friend struct AppInternals;
  std::unique_ptr<Runtime> m_runtime;
};

}  // namespace casement
