/*
 * Builds menus as plain data and translates the mnemonic markers in their texts. In a text, "&"
 * marks the character after it as the mnemonic and "&&" stands for a literal ampersand; the
 * functions here that read markers scan left to right and consume such a pair together. The
 * default menu is assembled from predefined items, which get their text and shortcut from their
 * kind and their identifier from a process-wide counter.
 */
#include "core/menu.hpp"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <set>

#include "core/ascii.hpp"

namespace casement {
namespace {

// Text of nothing but white space gives an empty string. With an empty application name, "Quit "
// becomes "Quit".
std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

std::optional<Shortcut> shortcut_for(PredefinedKind kind) {
  using K = PredefinedKind;
  const Modifiers cmd{.command = true};
  switch (kind) {
    case K::hide:
      return Shortcut{"h", cmd};
    case K::hide_others:
      return Shortcut{"h", {.command = true, .alt = true}};
    case K::quit:
      return Shortcut{"q", cmd};
    case K::close_window:
      return Shortcut{"w", cmd};
    case K::undo:
      return Shortcut{"z", cmd};
    case K::redo:
      return Shortcut{"z", {.command = true, .shift = true}};
    case K::cut:
      return Shortcut{"x", cmd};
    case K::copy:
      return Shortcut{"c", cmd};
    case K::paste:
      return Shortcut{"v", cmd};
    case K::select_all:
      return Shortcut{"a", cmd};
    case K::toggle_full_screen:
      return Shortcut{"f", {.command = true, .control = true}};
    case K::minimize:
      return Shortcut{"m", cmd};
    // Separators, about, services and zoom carry no shortcut.
    default:
      return std::nullopt;
  }
}

std::string text_for(PredefinedKind kind, std::string_view app_name) {
  using K = PredefinedKind;
  switch (kind) {
    case K::separator:
      return {};
    case K::about:
      return trimmed("About " + std::string(app_name));
    case K::services:
      return "Services";
    case K::hide:
      return trimmed("Hide " + std::string(app_name));
    case K::hide_others:
      return "Hide Others";
    case K::quit:
      return trimmed("Quit " + std::string(app_name));
    case K::close_window:
      return "C&lose Window";
    case K::undo:
      return "Undo";
    case K::redo:
      return "Redo";
    case K::cut:
      return "Cu&t";
    case K::copy:
      return "&Copy";
    case K::paste:
      return "&Paste";
    case K::select_all:
      return "Select &All";
    case K::toggle_full_screen:
      return "Toggle Full Screen";
    case K::minimize:
      return "&Minimize";
    case K::zoom:
      return "Zoom";
  }
  return {};
}

// The submenu's identifier is drawn before its items', so identifiers follow reading order.
Submenu submenu(std::string title, std::optional<std::string_view> fixed_id,
                std::initializer_list<PredefinedKind> kinds, std::string_view app_name = {}) {
  Submenu menu;
  // A fixed identifier leaves the counter untouched.
  menu.id = fixed_id ? std::string(*fixed_id) : next_menu_id();
  menu.title = std::move(title);
  for (PredefinedKind kind : kinds) menu.items.push_back(predefined_item(kind, app_name));
  return menu;
}

}  // namespace

std::string MenuItem::visible_text() const { return strip_mnemonics(text); }

std::string next_menu_id() {
  static std::atomic<std::uint64_t> counter{1};
  // Relaxed order is enough: the addition is atomic, so no two callers get the same number, and no
  // other data is published through the counter.
  return std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

// "Save && E&xit" becomes "Save & Exit"; a lone "&" at the end is dropped.
std::string strip_mnemonics(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

std::string with_mnemonic_marker(std::string_view text, char marker) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A marker character already in the text is doubled so that it stays literal. With '_' as the
    // marker, "Cu&t_a && b" becomes "Cu_t__a & b".
    if (text[i] == marker) {
      out.append(2, marker);
    } else if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (i + 1 < text.size()) {
      out += marker;
    }
  }
  return out;
}

// Works in two passes: the keys that titles mark themselves are reserved first, so an automatic
// choice cannot take one from a later title. "File", "&Find", "Edit" give "F&ile", "&Find",
// "&Edit", as "f" is already reserved. Keys compare without regard to case, and a title with no
// free letter or digit stays unmarked.
std::vector<std::string> with_bar_mnemonics(const std::vector<std::string_view>& titles) {
  // Where the title's own marker is, or npos; "&&" is a literal ampersand.
  const auto marked_at = [](std::string_view title) {
    for (std::size_t i = 0; i + 1 < title.size(); ++i) {
      if (title[i] != '&') continue;
      if (title[i + 1] != '&') return i + 1;
      // Steps over the second "&" of a pair, so that "&&a" is not read as marking "a".
      ++i;
    }
    return std::string_view::npos;
  };
  // Letters and digits in ASCII only: a byte of a longer UTF-8 character is no key of its own.
  const auto usable = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  std::set<char> taken;
  for (std::string_view title : titles)
    if (const auto at = marked_at(title); at != std::string_view::npos)
      taken.insert(ascii_lower(title[at]));

  std::vector<std::string> out;
  for (std::string_view title : titles) {
    out.emplace_back(title);
    // Titles with their own marker are kept as they are, even when two of them mark the same key.
    if (marked_at(title) != std::string_view::npos) continue;
    for (std::size_t i = 0; i < title.size(); ++i) {
      if (title[i] == '&') {
        ++i;  // the second of a literal "&&"
        continue;
      }
      // The insertion both tests whether the key is free and claims it; unusable characters are
      // rejected before they reach the set.
      if (!usable(title[i]) || !taken.insert(ascii_lower(title[i])).second) continue;
      // The index still fits the copy, which is unchanged until this one insertion; the loop then
      // ends.
      out.back().insert(i, 1, '&');
      break;
    }
  }
  return out;
}

MenuItem predefined_item(PredefinedKind kind, std::string_view app_name) {
  MenuItem item;
  item.kind = kind;
  item.text = text_for(kind, app_name);
  item.shortcut = shortcut_for(kind);
  // Separators draw an identifier too, so adding one shifts the numbers of the items built after
  // it.
  item.id = next_menu_id();
  return item;
}

// Submenus are built in display order, which also fixes their identifiers. From a fresh counter
// the application menu gets 1 and its items 2 to 9, File 10 and 11, Edit 12 to 19, View 20 and 21,
// and the items of Window 22 to 25.
MenuModel default_menu(const PackageIdentity& package, const BundleSettings& bundle) {
  using K = PredefinedKind;
  const std::string& name = package.name;
  MenuModel model;
  model.submenus.push_back(submenu(name, std::nullopt,
                                   {K::about, K::separator, K::services, K::separator, K::hide,
                                    K::hide_others, K::separator, K::quit},
                                   name));
  AboutInfo about;
  about.name = name;
  about.version = package.version.to_string();
  about.copyright = bundle.copyright;
  if (bundle.publisher) about.authors.push_back(*bundle.publisher);
  // Relies on the about item being the first entry of the first submenu; reordering that list
  // would attach the details to another item.
  model.submenus.front().items.front().about = std::move(about);

  model.submenus.push_back(submenu("File", std::nullopt, {K::close_window}));
  model.submenus.push_back(
      submenu("Edit", std::nullopt,
              {K::undo, K::redo, K::separator, K::cut, K::copy, K::paste, K::select_all}));
  model.submenus.push_back(submenu("View", std::nullopt, {K::toggle_full_screen}));
  // Close Window appears here and under File as two items with separate identifiers but the same
  // shortcut.
  model.submenus.push_back(
      submenu("Window", window_menu_id, {K::minimize, K::zoom, K::separator, K::close_window}));
  // Help starts without items and so draws nothing from the counter.
  model.submenus.push_back(submenu("Help", help_menu_id, {}));
  return model;
}

}  // namespace casement
