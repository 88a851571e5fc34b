#pragma once

#include <memory>

#include <casement/plugin.hpp>

#include "opener/open_external.hpp"

namespace opener {

/// How make_plugin() sets the opener up.
struct Options {
  /// Injects the page script that turns link clicks meant for another window (target "_blank",
  /// Ctrl or Shift held) into `open_url` calls.
  bool open_links = false;
  /// Where opened addresses, files and revealed items go; none means system_opener().
  std::shared_ptr<ExternalOpener> external = nullptr;
};

/// The link opener, plug-in "opener": the commands `open_url`, `open_path` and
/// `reveal_item_in_dir`, each run on the shell's workers, and the link-click script.
std::unique_ptr<casement::Plugin> make_plugin(Options options = {});

}  // namespace opener
