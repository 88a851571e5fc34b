#pragma once

#include <functional>
#include <memory>

#include "casement/command.hpp"
#include "casement/manifest.hpp"
#include "casement/plugin.hpp"
#include "casement/result.hpp"

namespace casement {

class App;

/// Collects plug-ins, the command handler and settings, then builds the application.
class Builder {
 public:
  /// What setup() runs; a failure is unrecoverable ("Failed to setup app: …", status 101).
  using SetupHook = std::function<Result<void>(App&)>;

  /// Makes the run's invoke key from the system's entropy source; a failure is unrecoverable.
  Builder();
  ~Builder();
  /// Moves what has been collected so far, the invoke key with it.
  ///@{
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ///@}

  /// Adds a plug-in after the others; one with the name of an earlier one replaces it in place.
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  /// Replaces the command handler (the default takes no command).
  Builder& command_handler(CommandHandler handler);
  /// Runs once the windows of the manifest exist, before the loop delivers anything else.
  Builder& setup(SetupHook hook);
  /// Whether the platform's standard menu bar is used (on by default).
  Builder& default_menu(bool enabled);

  /// Creates the event loop and the runtime, installs the menu, registers the core services and
  /// sets up the plug-ins. Must be called on the main thread.
  Result<std::unique_ptr<App>> build(AppManifest manifest) &&;

  /// Builds and runs the application; never returns. A build failure is unrecoverable.
  [[noreturn]] void run(AppManifest manifest) &&;

 private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace casement
