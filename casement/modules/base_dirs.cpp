/*
 * Turns a base directory into an absolute path for the current user. A number from a page first
 * passes through base_directory_from_number; base_directory_path then sends the XDG user
 * directories to user_dir, which reads user-dirs.dirs through user_dir_from, and settles the rest
 * in a switch. Most paths build on home_dir or xdg_home. Nothing is cached between calls, and an
 * Error from a lower step is handed up unchanged.
 */
#include "base_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "path_ops.hpp"

namespace casement::modules {
namespace {

// `path` normalized, without a trailing slash.
std::string tidy(std::string_view path) {
  std::string out = path_ops::normalize(path);
  // The size test keeps the root as "/" instead of cutting it to an empty string.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// An environment variable that holds an absolute path, or nothing; the XDG specification has
// relative values ignored.
std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails here too, since its first character is the terminator.
  if (!value || value[0] != '/') return std::nullopt;
  return tidy(value);
}

Result<std::string> home_dir() {
  if (auto home = absolute_env("HOME")) return std::move(*home);
  // No usable $HOME: the user database's entry, as a login shell would have set it.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, hence the fixed size. The strings in `entry`
  // point into this buffer, so the result must be copied out before it goes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also returns 0, with `found` left null, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return tidy(found->pw_dir);
  return Error{"the home directory is not known: $HOME is not set to an absolute path"};
}

// $<variable>, or <home>/<fallback>.
Result<std::string> xdg_home(const char* variable, std::string_view fallback) {
  // Home is looked up only when the variable is unusable, so a set variable works even without a
  // home.
  if (auto set = absolute_env(variable)) return std::move(*set);
  auto home = home_dir();
  if (!home) return home;
  return path_ops::join({*home, std::string(fallback)});
}

struct UserDir {
  BaseDirectory directory;
  std::string_view key;
  std::string_view fallback;
};

constexpr UserDir user_dirs[] = {
    {BaseDirectory::desktop, "XDG_DESKTOP_DIR", "Desktop"},
    {BaseDirectory::documents, "XDG_DOCUMENTS_DIR", "Documents"},
    {BaseDirectory::downloads, "XDG_DOWNLOAD_DIR", "Downloads"},
    {BaseDirectory::music, "XDG_MUSIC_DIR", "Music"},
    {BaseDirectory::pictures, "XDG_PICTURES_DIR", "Pictures"},
    {BaseDirectory::public_share, "XDG_PUBLICSHARE_DIR", "Public"},
    {BaseDirectory::templates, "XDG_TEMPLATES_DIR", "Templates"},
    {BaseDirectory::videos, "XDG_VIDEOS_DIR", "Videos"},
};

Result<std::string> user_dir(const UserDir& dir) {
  // Home is required up front, for "$HOME" values and for the fallback, so without it even an
  // absolute entry is not reached.
  auto home = home_dir();
  if (!home) return home;
  auto config = xdg_home("XDG_CONFIG_HOME", ".config");
  if (!config) return config;
  // A file that cannot be opened is no error: the fallback under home is used, as for a missing
  // key.
  std::ifstream file(*config + "/user-dirs.dirs");
  if (file) {
    std::ostringstream contents;
    contents << file.rdbuf();
    if (auto found = user_dir_from(contents.str(), dir.key, *home)) return std::move(*found);
  }
  return path_ops::join({*home, std::string(dir.fallback)});
}

// <base>/<identifier>[/<tail>]
Result<std::string> app_dir(Result<std::string> base, const DirectoryFacts& facts,
                            std::string_view tail = {}) {
  if (!base) return base;
  return path_ops::join({*base, facts.identifier, std::string(tail)});
}

}  // namespace

std::optional<BaseDirectory> base_directory_from_number(std::uint64_t number) {
  // The range test relies on the enumerators running without gaps from home to app_log: 0 and 24
  // give nothing. It compares all 64 bits before the cast narrows, so 4294967297 cannot pass as 1.
  if (number < static_cast<std::uint64_t>(BaseDirectory::home) ||
      number > static_cast<std::uint64_t>(BaseDirectory::app_log))
    return std::nullopt;
  return static_cast<BaseDirectory>(number);
}

std::optional<std::string> user_dir_from(std::string_view contents, std::string_view key,
                                         std::string_view home) {
  std::optional<std::string> found;
  std::istringstream lines{std::string(contents)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest = line;
    // On a blank line the search gives npos; min clamps it, because removing more than the view
    // holds is undefined.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    // The key must be followed directly by `="`, so XDG_MUSIC_DIR does not match a line for
    // XDG_MUSIC_DIRS, and comment lines drop out.
    if (!rest.starts_with(key) || rest.substr(key.size(), 2) != "=\"") continue;
    rest.remove_prefix(key.size() + 2);
    // The quoted shell word: a backslash keeps the character after it.
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '"') {
        closed = true;
        break;
      }
      if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
      value += rest[i];
    }
    // A line without its closing quote is skipped and leaves an earlier value standing.
    if (!closed) continue;
    // With home /home/user, "$HOME/Music" keeps "/Music" after the five characters of "$HOME" and
    // gives /home/user/Music. "$HOMES/x" has neither form and is ignored.
    if (value == "$HOME" || value.starts_with("$HOME/"))
      found = tidy(std::string(home) + value.substr(5));
    else if (value.starts_with('/'))
      found = tidy(value);
  }
  return found;
}

Result<std::string> base_directory_path(BaseDirectory directory, const DirectoryFacts& facts) {
  for (const UserDir& dir : user_dirs)
    if (dir.directory == directory) return user_dir(dir);
  switch (directory) {
    case BaseDirectory::home:
      return home_dir();
    case BaseDirectory::cache:
      return xdg_home("XDG_CACHE_HOME", ".cache");
    case BaseDirectory::config:
      return xdg_home("XDG_CONFIG_HOME", ".config");
    case BaseDirectory::data:
    case BaseDirectory::local_data:
      return xdg_home("XDG_DATA_HOME", ".local/share");
    case BaseDirectory::runtime:
      if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return std::move(*runtime);
      return Error{"the runtime directory is not available: XDG_RUNTIME_DIR is not set"};
    case BaseDirectory::temp:
      return absolute_env("TMPDIR").value_or("/tmp");
    case BaseDirectory::executable: {
      auto home = home_dir();
      if (!home) return home;
      return path_ops::join({*home, ".local/bin"});
    }
    case BaseDirectory::font: {
      auto data = xdg_home("XDG_DATA_HOME", ".local/share");
      if (!data) return data;
      return path_ops::join({*data, "fonts"});
    }
    case BaseDirectory::resource:
      if (facts.resource_dir.empty())
        return Error{"the resource directory is not known: the program's path is not readable"};
      return facts.resource_dir;
    case BaseDirectory::app_config:
      return app_dir(xdg_home("XDG_CONFIG_HOME", ".config"), facts);
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data:
      return app_dir(xdg_home("XDG_DATA_HOME", ".local/share"), facts);
    case BaseDirectory::app_cache:
      return app_dir(xdg_home("XDG_CACHE_HOME", ".cache"), facts);
    case BaseDirectory::app_log:
      return app_dir(xdg_home("XDG_DATA_HOME", ".local/share"), facts, "logs");
    // User directories have already returned from the loop above, so only a value with no table
    // row and no case ends in the error below.
    default:
      break;
  }
  return Error{"unknown base directory " + std::to_string(static_cast<std::uint32_t>(directory))};
}

}  // namespace casement::modules
