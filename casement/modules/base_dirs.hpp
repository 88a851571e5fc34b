#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <casement/result.hpp>

namespace casement::modules {

// The directories `resolve_directory` knows, by the numbers pages send. Pages name them through
// the path module's `BaseDirectory` table (scripts/path.js), which must stay in step with this.
enum class BaseDirectory : std::uint32_t {
  home = 1,
  // XDG user directories, from user-dirs.dirs
  desktop = 2,
  documents = 3,
  downloads = 4,
  music = 5,
  pictures = 6,
  public_share = 7,
  templates = 8,
  videos = 9,
  // XDG base directories
  cache = 10,
  config = 11,
  data = 12,
  local_data = 13,  // the same place as data on Linux
  runtime = 14,     // only when XDG_RUNTIME_DIR is set: it has no default
  temp = 15,        // $TMPDIR, or /tmp
  executable = 16,  // ~/.local/bin
  font = 17,        // <data>/fonts
  resource = 18,    // the folder of the running program
  // the application's own: <base>/<identifier>
  app_config = 19,
  app_data = 20,
  app_local_data = 21,
  app_cache = 22,
  app_log = 23,  // <local data>/<identifier>/logs: logs outlive a cleared cache
};

// The directory numbered `number`, or nothing when no directory has that number.
std::optional<BaseDirectory> base_directory_from_number(std::uint64_t number);

// What the application-specific directories are made of.
struct DirectoryFacts {
  std::string identifier;    // the application identifier
  std::string resource_dir;  // the running program's folder; empty when it is not known
};

// The absolute path of `directory` for the current user, read from the environment each time
// ($HOME, XDG_*_HOME, XDG_RUNTIME_DIR, TMPDIR) as the XDG Base Directory specification says:
// unset, empty or relative values fall back to the defaults. User directories come from
// $XDG_CONFIG_HOME/user-dirs.dirs, falling back to $HOME/Desktop, $HOME/Documents and so on.
// Nothing is made up: a directory this system does not define (no XDG_RUNTIME_DIR, no home)
// is an error. Whether the directory exists on disk is not checked.
Result<std::string> base_directory_path(BaseDirectory directory, const DirectoryFacts& facts);

// The value user-dirs.dirs text `contents` gives for `key` ("XDG_MUSIC_DIR"), with "$HOME"
// replaced by `home`; nothing when the key is absent or its value has neither form the file
// format allows ("$HOME/..." or an absolute path). The last line for a key wins.
std::optional<std::string> user_dir_from(std::string_view contents, std::string_view key,
                                         std::string_view home);

}  // namespace casement::modules
