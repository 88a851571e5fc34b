/*
 * Checks the default application menu against a full table of its rows, then the About details,
 * the texts built from the application's name, the uniqueness of identifiers and the handling of
 * "&" mnemonic markers. The model is flattened into rows in menu order, so a missing, added or
 * moved item shows up as a size or row mismatch. Identifiers are compared by their distance from
 * the first one, since the sequence need not start at a known number.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/menu.hpp"

namespace casement {
namespace {

using K = PredefinedKind;

// Shortcuts written as "command+shift+z" to keep the table readable.
std::string shortcut_text(const std::optional<Shortcut>& shortcut) {
  if (!shortcut) return "";
  std::string out;
  const Modifiers& m = shortcut->modifiers;
  // The order is fixed here, whatever order the shortcut was declared in, so the table must spell
  // Redo as "shift+command+z" and Hide Others as "alt+command+h".
  if (m.control) out += "control+";
  if (m.alt) out += "alt+";
  if (m.shift) out += "shift+";
  if (m.command) out += "command+";
  return out + shortcut->key;
}

// One expected line of the menu, for a submenu or an item. `stored` keeps the "&" markers and
// `visible` is the text without them, as in "C&lose Window" and "Close Window".
struct Row {
  std::string submenu;
  std::optional<K> kind;  // none for the submenu's own row
  std::string stored;
  std::string visible;
  std::string shortcut;
  // Position in the identifier sequence, counted from the first identifier the menu drew;
  // -1 for the two fixed identifiers.
  int id_offset;
};

// Each submenu has a row of its own, its title standing as the text.
const std::vector<Row> expected_menu = {
    {"Quenmoor", {}, "Quenmoor", "Quenmoor", "", 0},
    {"Quenmoor", K::about, "About Quenmoor", "About Quenmoor", "", 1},
    {"Quenmoor", K::separator, "", "", "", 2},
    {"Quenmoor", K::services, "Services", "Services", "", 3},
    {"Quenmoor", K::separator, "", "", "", 4},
    {"Quenmoor", K::hide, "Hide Quenmoor", "Hide Quenmoor", "command+h", 5},
    {"Quenmoor", K::hide_others, "Hide Others", "Hide Others", "alt+command+h", 6},
    {"Quenmoor", K::separator, "", "", "", 7},
    {"Quenmoor", K::quit, "Quit Quenmoor", "Quit Quenmoor", "command+q", 8},
    {"File", {}, "File", "File", "", 9},
    {"File", K::close_window, "C&lose Window", "Close Window", "command+w", 10},
    {"Edit", {}, "Edit", "Edit", "", 11},
    {"Edit", K::undo, "Undo", "Undo", "command+z", 12},
    {"Edit", K::redo, "Redo", "Redo", "shift+command+z", 13},
    {"Edit", K::separator, "", "", "", 14},
    {"Edit", K::cut, "Cu&t", "Cut", "command+x", 15},
    {"Edit", K::copy, "&Copy", "Copy", "command+c", 16},
    {"Edit", K::paste, "&Paste", "Paste", "command+v", 17},
    {"Edit", K::select_all, "Select &All", "Select All", "command+a", 18},
    {"View", {}, "View", "View", "", 19},
    {"View", K::toggle_full_screen, "Toggle Full Screen", "Toggle Full Screen", "control+command+f",
     20},
    {"Window", {}, "Window", "Window", "", -1},
    {"Window", K::minimize, "&Minimize", "Minimize", "command+m", 21},
    {"Window", K::zoom, "Zoom", "Zoom", "", 22},
    {"Window", K::separator, "", "", "", 23},
    {"Window", K::close_window, "C&lose Window", "Close Window", "command+w", 24},
    {"Help", {}, "Help", "Help", "", -1},
};

// The version's three numbers are what the About test expects back as "1.0.0".
PackageIdentity quenmoor() { return {"Quenmoor", {1, 0, 0, {}, {}}, "you", "", "quenmoor-app"}; }

// Flattens the model into rows like the table, identifiers as numbers.
std::vector<std::pair<Row, std::string>> flatten(const MenuModel& model) {
  // The identifier travels beside the row as text; the row's own `id_offset` is left at 0 and is
  // not compared.
  std::vector<std::pair<Row, std::string>> rows;
  for (const Submenu& menu : model.submenus) {
    EXPECT_TRUE(menu.enabled) << menu.title;
    // A submenu's row goes before its items because identifiers are expected in that order:
    // Quenmoor is 0, its eight items are 1 to 8, and File is 9.
    rows.push_back({{menu.title, {}, menu.title, menu.title, "", 0}, menu.id});
    for (const MenuItem& item : menu.items) {
      EXPECT_TRUE(item.enabled) << item.text;
      rows.push_back(
          {{menu.title, item.kind, item.text, item.visible_text(), shortcut_text(item.shortcut), 0},
           item.id});
    }
  }
  return rows;
}

TEST(DefaultMenu, HasTheSixSubmenusWithTheirItemsShortcutsAndIdentifiersInOrder) {
  const MenuModel model = default_menu(quenmoor());
  const auto rows = flatten(model);
  // Fatal, as the loop indexes both lists by the same position.
  ASSERT_EQ(rows.size(), expected_menu.size());
  // With a first identifier of 41, for example, Quit at offset 8 must be "49". Text that does not
  // start with a number makes stoull throw, which fails the test.
  const std::uint64_t first = std::stoull(rows.front().second);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& want = expected_menu[i];
    const auto& [got, id] = rows[i];
    SCOPED_TRACE("row " + std::to_string(i) + ": " + want.submenu + " / " + want.stored);
    EXPECT_EQ(got.submenu, want.submenu);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.stored, want.stored);
    EXPECT_EQ(got.visible, want.visible);
    EXPECT_EQ(got.shortcut, want.shortcut);
    // Window and Help have fixed identifiers that use up no number: the last View item is at 20
    // and Minimize follows at 21.
    if (want.id_offset < 0)
      EXPECT_EQ(id, want.submenu == "Window" ? window_menu_id : help_menu_id);
    else
      EXPECT_EQ(id, std::to_string(first + want.id_offset));
  }
}

TEST(DefaultMenu, TheAboutItemCarriesNameAndVersionAndOnlyTheBundleFieldsThatAreSet) {
  const MenuModel plain = default_menu(quenmoor());
  const MenuItem& about = plain.submenus[0].items[0];
  // Fatal, since the lines below dereference the optional.
  ASSERT_TRUE(about.about);
  EXPECT_EQ(about.about->name, "Quenmoor");
  EXPECT_EQ(about.about->version, "1.0.0");
  EXPECT_FALSE(about.about->copyright);
  EXPECT_TRUE(about.about->authors.empty());
  for (const Submenu& menu : plain.submenus)
    for (const MenuItem& item : menu.items)
      if (item.kind != K::about) {
        EXPECT_FALSE(item.about) << item.text;
      }

  BundleSettings bundle;
  bundle.copyright = "(c) Maker";
  bundle.publisher = "Maker";
  const MenuModel model = default_menu(quenmoor(), bundle);
  const auto& with_bundle = model.submenus[0].items[0].about;
  EXPECT_EQ(with_bundle->copyright, "(c) Maker");
  EXPECT_EQ(with_bundle->authors, std::vector<std::string>{"Maker"});
}

TEST(DefaultMenu, TrimsTheApplicationNameIntoTheAboutHideAndQuitTexts) {
  struct Case {
    std::string name, about, hide, quit;
  };
  // An empty name must leave no trailing space after the verb. An ampersand in a name stays single
  // in the item texts, not doubled as a literal one would be in marked text.
  for (const Case& c : {Case{"", "About", "Hide", "Quit"},
                        Case{"Quenmoor \n", "About Quenmoor", "Hide Quenmoor", "Quit Quenmoor"},
                        Case{"A & B", "About A & B", "Hide A & B", "Quit A & B"}}) {
    PackageIdentity package = quenmoor();
    package.name = c.name;
    // Copied out, because the model it comes from is a temporary that ends with this statement.
    const Submenu app = default_menu(package).submenus[0];
    // The title keeps the name untrimmed, newline included; only the item texts are trimmed.
    EXPECT_EQ(app.title, c.name);
    EXPECT_EQ(app.items[0].text, c.about) << c.name;
    // Separators count as items: About is 0, Services 2, Hide 4, Hide Others 5 and Quit 7.
    EXPECT_EQ(app.items[4].text, c.hide) << c.name;
    EXPECT_EQ(app.items[7].text, c.quit) << c.name;
  }
}

TEST(MenuIds, AreDistinctAcrossThreads) {
  // Each thread fills a list of its own, so the identifier source is the only thing they share;
  // the join must come before `a` is read.
  std::vector<std::string> a, b;
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i) a.push_back(next_menu_id());
  });
  for (int i = 0; i < 1000; ++i) b.push_back(next_menu_id());
  other.join();
  std::set<std::string> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  // A set drops duplicates, so a single repeated identifier would leave fewer than 2000.
  EXPECT_EQ(all.size(), 2000u);
}

// text, after stripping, with GTK's "_" marker
struct MnemonicCase {
  const char* text;
  const char* stripped;
  const char* underscored;
};

TEST(Mnemonics, StripAndRewriteTheMarkers) {
  // Markers are read from the left in pairs: in "&&&x" the first two make a literal "&" and the
  // third marks the x. A literal underscore is doubled when "_" is the marker, so it cannot be
  // taken for one, and a lone "&" at the end is dropped.
  const MnemonicCase cases[] = {
      {"C&lose Window", "Close Window", "C_lose Window"},
      {"Select &All", "Select All", "Select _All"},
      {"Salt && Pepper", "Salt & Pepper", "Salt & Pepper"},
      {"&&&x", "&x", "&_x"},
      {"snake_case &Name", "snake_case Name", "snake__case _Name"},
      {"trailing &", "trailing ", "trailing "},
      {"no markers", "no markers", "no markers"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_mnemonics(c.text), c.stripped) << c.text;
    EXPECT_EQ(with_mnemonic_marker(c.text, '_'), c.underscored) << c.text;
  }
}

// titles in, titles with markers out
struct BarCase {
  std::vector<std::string_view> titles;
  std::vector<std::string> marked;
};

TEST(Mnemonics, EachMenuOfABarTakesTheFirstLetterNoOtherMenuHas) {
  // In the second case File takes F, so "format" falls to its o, and "Fo" finds both letters taken
  // and stays unmarked. In the third, "&Extras" holds E although it comes later, which moves Edit
  // to its d. A digit can serve as a mnemonic, and an empty title stays empty but keeps its place
  // in the result.
  const BarCase cases[] = {
      {{"Quenmoor", "File", "Edit", "View", "Window"},
       {"&Quenmoor", "&File", "&Edit", "&View", "&Window"}},
      // A letter taken by a menu before, in either case, passes to the next one free.
      {{"File", "format", "Fo"}, {"&File", "f&ormat", "Fo"}},
      // A title's own marker stands and keeps its letter from the others, wherever it is.
      {{"Edit", "&Extras", "T&ools"}, {"E&dit", "&Extras", "T&ools"}},
      // A literal ampersand, a space and punctuation are no mnemonics; nor is a byte of UTF-8.
      {{"&&Go", " -x", "\xc3\x89t\xc3\xa9"}, {"&&&Go", " -&x", "\xc3\x89&t\xc3\xa9"}},
      {{"", "2nd"}, {"", "&2nd"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(with_bar_mnemonics(c.titles), c.marked);
}

}  // namespace
}  // namespace casement
