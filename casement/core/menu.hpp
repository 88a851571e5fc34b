#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casement/manifest.hpp"

// The platform-neutral menu bar: submenus of predefined system items. A backend renders it and
// maps each kind to its own action; the model itself decides texts, shortcuts and identifiers.
namespace casement {

// The system items a menu may hold; every entry is one of these.
enum class PredefinedKind {
  separator,
  about,
  services,
  hide,
  hide_others,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_full_screen,
  minimize,
  zoom,
};

// A modifier set as data; `command` is the platform's primary shortcut modifier.
struct Modifiers {
  bool command = false;
  bool shift = false;
  bool alt = false;
  bool control = false;
  bool operator==(const Modifiers&) const = default;
};

// A keyboard shortcut: the key's lower-case letter plus modifiers.
struct Shortcut {
  std::string key;
  Modifiers modifiers;
  bool operator==(const Shortcut&) const = default;
};

// What the About item shows; absent fields are left to the system's defaults.
struct AboutInfo {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> copyright;
  std::vector<std::string> authors;
};

struct MenuItem {
  PredefinedKind kind = PredefinedKind::separator;
  std::string text;  // as stored, with "&" mnemonic markers
  std::optional<Shortcut> shortcut;
  bool enabled = true;
  std::string id;
  std::optional<AboutInfo> about;  // the About item only

  // The text as shown where mnemonics are not underlined.
  std::string visible_text() const;
};

struct Submenu {
  std::string id;
  std::string title;
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct MenuModel {
  std::vector<Submenu> submenus;
};

// The fixed identifiers of the submenus the system lists windows in and adds help to.
inline constexpr std::string_view window_menu_id = "casement-window-menu";
inline constexpr std::string_view help_menu_id = "casement-help-menu";

// The next identifier of the process-wide counter ("1", "2", ...). Any thread.
std::string next_menu_id();

// Removes mnemonic markers: "&&" becomes "&", every other "&" is dropped.
std::string strip_mnemonics(std::string_view text);

// Rewrites "&" mnemonic markers for a toolkit that marks them with `marker`: "&x" becomes
// marker + "x", "&&" becomes "&", and a literal `marker` is doubled.
std::string with_mnemonic_marker(std::string_view text, char marker);

// The titles of a menu bar's menus with a mnemonic each, for a platform whose menu bars have
// them: a title's own "&" marker stands, and the others take, in order, their first letter or
// digit that no other menu has. A title with none left to take is returned unchanged.
std::vector<std::string> with_bar_mnemonics(const std::vector<std::string_view>& titles);

// A predefined item with its fixed text and shortcut and a fresh identifier. `app_name` fills
// the About, Hide and Quit texts.
MenuItem predefined_item(PredefinedKind kind, std::string_view app_name = {});

// The standard menu bar: the application submenu titled with the package name, then File, Edit,
// View, Window and Help. The About item carries the package name and version and the bundle's
// copyright and publisher where they are set.
MenuModel default_menu(const PackageIdentity& package, const BundleSettings& bundle = {});

}  // namespace casement
