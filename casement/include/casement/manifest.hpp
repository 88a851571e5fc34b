#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "casement/access.hpp"
#include "casement/asset_store.hpp"
#include "casement/semver.hpp"
#include "casement/window_entry.hpp"

namespace casement {

enum class IsolationMode { plain, isolated };

/// Content-security and page-hardening settings.
struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  /// false, or the policy directives the shell must leave untouched in built-in pages
  std::variant<bool, std::vector<std::string>> keep_asset_csp = false;
  bool local_file_protocol = false;
  std::vector<std::string> local_file_scope;
  IsolationMode isolation = IsolationMode::plain;
  std::vector<std::string> inline_grants;
  std::optional<std::map<std::string, std::string>> headers;
};

/// Application-wide switches.
struct AppFlags {
  bool page_global_api = false;  ///< a page-global programming interface object
  bool private_window_api = false;
  bool desktop_app_id = false;
  std::optional<std::string> tray_icon;
};

/// Settings for the build step; nothing at run time reads them.
struct BuildSettings {
  std::string frontend_dir = "../src";
  std::optional<std::string> dev_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<std::string> additional_watch_folders;
  std::optional<std::string> runner;
};

struct AndroidPackaging {
  std::uint32_t min_sdk = 24;
  std::optional<std::uint32_t> version_code;
  bool auto_increment_version_code = false;
};

/// Packaging settings; at run time only publisher and copyright are read (About panel).
struct BundleSettings {
  bool active = true;
  std::vector<std::string> targets;  ///< empty means all formats
  bool updater_artifacts = false;
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::vector<std::string> resources;
  std::vector<std::string> file_associations;
  std::vector<std::string> external_bin;
  bool use_local_tools_dir = false;
  AndroidPackaging android;
};

/// The configuration proper.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> schema;
  std::vector<WindowEntry> windows;
  SecuritySettings security;
  AppFlags flags;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, boost::json::value> plugins;
};

/// The name and version shown to the user.
struct PackageIdentity {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

/// A raw RGBA image, rows top to bottom, four bytes per pixel.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// The whole compiled-in configuration; read-only once built.
struct AppManifest {
  AppConfig config;
  PackageIdentity package;
  RgbaImage default_window_icon;
  std::optional<RgbaImage> app_icon;
  const AssetStore* assets = nullptr;
  std::vector<std::string> page_global_modules;
  AccessRules access;
};

}  // namespace casement
