#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace manifest_gen {

// Statements (over `casement::AppManifest& m`) that fill the configuration, in build order.
struct ConfigCode {
  std::string identity;  // product name, version text, identifier
  std::string windows;   // the window list
  std::string settings;  // security, flags, build, bundle, plug-in settings
  std::string package;   // package identity, version parsed
};

// Reads the application configuration. `window_url`, when given, replaces the address of the
// window labelled "main" and is deliberately not checked here: the running program's check is
// the one that counts for it. `assets`, when given, is the folder of the built-in pages: a page
// the config names must be one of its files.
ConfigCode read_config(const std::filesystem::path& file,
                       const std::optional<std::string>& window_url,
                       const std::optional<std::filesystem::path>& assets);

}  // namespace manifest_gen
