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

/// How page messages reach the bridge.
enum class IsolationMode {
  plain,    ///< straight from the page
  isolated  ///< through an isolating frame between the page and the bridge
};

/// Content-security and page-hardening settings. Those marked "not applied" are read from
/// the configuration, but the shell does nothing with them at run time.
struct SecuritySettings {
  std::optional<std::string> csp;      ///< the pages' content-security policy; not applied
  std::optional<std::string> dev_csp;  ///< the same during development; not applied
  bool freeze_prototype = false;       ///< inject the script that freezes Object.prototype
  /// False, or the policy directives the shell must leave untouched in built-in pages; not
  /// applied.
  std::variant<bool, std::vector<std::string>> keep_asset_csp = false;
  bool local_file_protocol = false;                ///< a protocol serving local files; not applied
  std::vector<std::string> local_file_scope;       ///< the paths it may serve; not applied
  IsolationMode isolation = IsolationMode::plain;  ///< only plain is built
  std::vector<std::string> inline_grants;          ///< grants outside the access rules; not applied
  std::optional<std::map<std::string, std::string>> headers;  ///< extra headers; not applied
};

/// Application-wide switches, read from the configuration; none is used at run time.
struct AppFlags {
  bool page_global_api = false;          ///< a page-global programming interface object
  bool private_window_api = false;       ///< the platforms' private window interfaces
  bool desktop_app_id = false;           ///< a desktop-environment application id
  std::optional<std::string> tray_icon;  ///< a status-bar icon
};

/// Settings for the build step; nothing at run time reads them.
struct BuildSettings {
  std::string frontend_dir = "../src";                ///< the folder of the built-in page files
  std::optional<std::string> dev_url;                 ///< a development server's address
  std::optional<std::string> before_dev_command;      ///< run before development
  std::optional<std::string> before_build_command;    ///< run before the build
  std::optional<std::string> before_bundle_command;   ///< run before packaging
  std::optional<std::vector<std::string>> features;   ///< build features to turn on
  bool remove_unused_commands = false;                ///< strip commands no page calls
  std::vector<std::string> additional_watch_folders;  ///< watched besides the sources
  std::optional<std::string> runner;                  ///< a build runner of the maker's own
};

/// Packaging settings for Android, read but not used by this shell.
struct AndroidPackaging {
  std::uint32_t min_sdk = 24;                 ///< the lowest SDK level
  std::optional<std::uint32_t> version_code;  ///< the package's version code
  bool auto_increment_version_code = false;   ///< raise it at every build
};

/// Packaging settings; at run time only publisher and copyright are read (About panel).
struct BundleSettings {
  bool active = true;                       ///< whether packaging makes anything
  std::vector<std::string> targets;         ///< empty means all formats
  bool updater_artifacts = false;           ///< also make archives for an updater
  std::vector<std::string> icons;           ///< icon files, as the configuration lists them
  std::optional<std::string> publisher;     ///< the About panel's author
  std::optional<std::string> homepage;      ///< the product's web site
  std::optional<std::string> copyright;     ///< the About panel's copyright line
  std::optional<std::string> license;       ///< the licence's name
  std::optional<std::string> license_file;  ///< a file holding the licence's text
  std::optional<std::string> category;      ///< the kind of application, as the packages file it
  std::optional<std::string> short_description;  ///< one line about the product
  std::optional<std::string> long_description;   ///< a paragraph about it
  std::vector<std::string> resources;            ///< extra files shipped beside the program
  std::vector<std::string> file_associations;    ///< file types the program opens
  std::vector<std::string> external_bin;         ///< other programs shipped beside it
  bool use_local_tools_dir = false;              ///< packaging tools from a local folder
  AndroidPackaging android;                      ///< Android's own
};

/// The configuration proper.
struct AppConfig {
  std::string product_name;  ///< the name the user sees
  std::string version;       ///< as written; PackageIdentity::version is the parsed one
  /// Reverse-domain ("org.casement.quenmoor"): names the per-user folders, the desktop entry
  /// and the windows' application id.
  std::string identifier;
  std::optional<std::string> main_binary_name;  ///< the executable's name; none: the build's own
  std::optional<std::string> schema;            ///< the configuration's schema reference
  std::vector<WindowEntry> windows;             ///< in the order they are made
  SecuritySettings security;                    ///< page hardening
  AppFlags flags;                               ///< application-wide switches
  BuildSettings build;                          ///< for the build step only
  BundleSettings bundle;                        ///< for packaging, and the About panel
  /// Each plug-in's settings by its name, handed to Plugin::setup() (null for none).
  std::map<std::string, boost::json::value> plugins;
};

/// The name and version shown to the user.
struct PackageIdentity {
  std::string name;     ///< the product name: the application menu's title and the About panel's
  SemVer version;       ///< the About panel's
  std::string authors;  ///< as the configuration gives them; not shown
  std::string description;   ///< one line; not shown
  std::string package_name;  ///< the build's package name; not used at run time
};

/// A raw RGBA image, rows top to bottom, four bytes per pixel.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;  ///< width x height x 4 bytes, compiled in
  std::uint32_t width = 0;             ///< in pixels
  std::uint32_t height = 0;            ///< in pixels
};

/// The whole compiled-in configuration; read-only once built.
struct AppManifest {
  AppConfig config;                    ///< as the configuration file gave it
  PackageIdentity package;             ///< what the menu and the About panel show
  RgbaImage default_window_icon;       ///< every window's icon
  std::optional<RgbaImage> app_icon;   ///< not used by the GTK backend
  const AssetStore* assets = nullptr;  ///< the built-in page files; must outlive the application
  /// Modules whose scripts set up a page-global programming interface; not used yet.
  std::vector<std::string> page_global_modules;
  AccessRules access;  ///< what each page may call
};

}  // namespace casement
