#pragma once

#include <memory>
#include <string>
#include <vector>

#include <casement/result.hpp>

/// The link opener: a plug-in that hands addresses and files to the desktop's own handlers.
namespace opener {

/// Where the opener hands addresses and files to the desktop. Any thread; a call may block its
/// thread until the desktop has taken the request. A failure's message is the text the command
/// fails with.
class ExternalOpener {
 public:
  virtual ~ExternalOpener() = default;

  /// Opens `target` (an address or a file path) with the desktop's default handler, detached
  /// from this program; succeeds once the handler's process exists.
  virtual casement::Result<void> open(const std::string& target) = 0;

  /// Opens `target` with the application named `app` and waits until its launcher has ended;
  /// a launcher that fails gives "Launcher <command line> failed with <status>".
  virtual casement::Result<void> open_with(const std::string& target, const std::string& app) = 0;

  /// Asks the file manager to show the items at `file_uris` selected; an empty list is passed on.
  virtual casement::Result<void> reveal(const std::vector<std::string>& file_uris) = 0;
};

/// The platform's own: on Linux xdg-open, the application's desktop entry through gtk-launch
/// (or GTK 4's gtk4-launch where only that is installed),
/// and the freedesktop file manager interface over the session bus.
std::shared_ptr<ExternalOpener> system_opener();

}  // namespace opener
