/*
 * Checks how the opener decides whether an address or a file path may be opened. The tables pair
 * an allow list and a deny list, written as JSON text, with a request and the exact verdict text
 * expected, so the wording of each refusal is under test as well as the decision. Addresses are
 * matched as plain text, while file paths are also tried against a real folder tree with a link in
 * it, because there the place a path leads to counts. The remaining tests cover the path matcher
 * by itself, in two locale settings, and the merging of a call's grants with the plugin's own
 * lists.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/value_from.hpp>

#include <casement/glob.hpp>

#include "path_pattern.hpp"
#include "scope.hpp"

namespace opener {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Scope lists from JSON arrays of entries.
casement::ScopeLists lists(const std::string& allow, const std::string& deny = "[]") {
  // Both texts must be JSON arrays, since a parse error or another kind of value throws here and
  // fails the test. The elements themselves are not looked at, so a null or a bare string travels
  // on to the judge, which the malformed-entry test relies on.
  const json::value allowed = json::parse(allow), denied = json::parse(deny);
  casement::ScopeLists out;
  out.allow.assign(allowed.as_array().begin(), allowed.as_array().end());
  out.deny.assign(denied.as_array().begin(), denied.as_array().end());
  return out;
}

// Folds success and failure into one text, so a table needs a single expected column and a failing
// case prints the actual message.
std::string verdict(const casement::Result<void>& judged) {
  return judged ? "allowed" : judged.error().message;
}

// The program's own scope: its four address patterns, each without an application.
const std::string web = R"([{"url": "mailto:*"}, {"url": "tel:*"}, {"url": "http://*"},
                            {"url": "https://*"}])";

// An absent application and an empty one are different requests: the first gives a message without
// a suffix, the second ends in " with " and nothing after it. An absent one fits entries whose
// `app` is missing, null or true, but not false or a given name. A named one needs true or exactly
// that name, compared with case.
TEST(OpenerScope, JudgesAddressesByTheirWholeTextAndTheNamedApplication) {
  struct Case {
    std::string allow, deny;
    std::string url;
    std::optional<std::string> with;
    std::string expected;
  } cases[] = {
      {web, "[]", "https://example.org/a?b=1#c", {}, "allowed"},
      {web, "[]", "http://127.0.0.1:8080/", {}, "allowed"},
      {web, "[]", "mailto:someone@example.org", {}, "allowed"},
      {web, "[]", "tel:+44123", {}, "allowed"},
      // Case-sensitive and anchored: the scheme as written, the text as a whole.
      {web, "[]", "HTTPS://example.org/", {}, "Not allowed to open url HTTPS://example.org/"},
      {web,
       "[]",
       "Mailto:someone@example.org",
       {},
       "Not allowed to open url Mailto:someone@example.org"},
      {web, "[]", " https://example.org/", {}, "Not allowed to open url  https://example.org/"},
      {web, "[]", "ftp://example.org/", {}, "Not allowed to open url ftp://example.org/"},
      {web, "[]", "file:///etc/passwd", {}, "Not allowed to open url file:///etc/passwd"},
      {web, "[]", "javascript:alert(1)", {}, "Not allowed to open url javascript:alert(1)"},
      {web, "[]", "", {}, "Not allowed to open url "},
      // Entries without `app` take no application, the in-app browser included.
      {web, "[]", "https://example.org/", "firefox",
       "Not allowed to open url https://example.org/ with firefox"},
      {web, "[]", "https://example.org/", "inAppBrowser",
       "Not allowed to open url https://example.org/ with inAppBrowser"},
      {web, "[]", "https://example.org/", "", "Not allowed to open url https://example.org/ with "},
      // The other `app` rules.
      {R"([{"url": "https://*", "app": true}])", "[]", "https://a.example/", "firefox", "allowed"},
      {R"([{"url": "https://*", "app": true}])", "[]", "https://a.example/", {}, "allowed"},
      {R"([{"url": "https://*", "app": null}])", "[]", "https://a.example/", {}, "allowed"},
      {R"([{"url": "https://*", "app": false}])",
       "[]",
       "https://a.example/",
       {},
       "Not allowed to open url https://a.example/"},
      {R"([{"url": "https://*", "app": "firefox"}])", "[]", "https://a.example/", "firefox",
       "allowed"},
      {R"([{"url": "https://*", "app": "firefox"}])", "[]", "https://a.example/", "Firefox",
       "Not allowed to open url https://a.example/ with Firefox"},
      {R"([{"url": "https://*", "app": "firefox"}])",
       "[]",
       "https://a.example/",
       {},
       "Not allowed to open url https://a.example/"},
      // Deny before allow; a deny entry without `app` holds whatever is named.
      {web,
       R"([{"url": "https://evil.example/*"}])",
       "https://evil.example/x",
       {},
       "Not allowed to open url https://evil.example/x"},
      {web, R"([{"url": "https://evil.example/*"}])", "https://good.example/x", {}, "allowed"},
      {R"([{"url": "https://*", "app": true}])", R"([{"url": "https://evil.example/*"}])",
       "https://evil.example/x", "firefox",
       "Not allowed to open url https://evil.example/x with firefox"},
      {R"([{"url": "https://*", "app": true}])", R"([{"url": "https://*", "app": "chromium"}])",
       "https://a.example/", "firefox", "allowed"},
      {R"([{"url": "https://*", "app": true}])", R"([{"url": "https://*", "app": "chromium"}])",
       "https://a.example/", "chromium",
       "Not allowed to open url https://a.example/ with chromium"},
      // Glob syntax beyond `*`.
      {R"([{"url": "https://[a-c]?.example/*"}])", "[]", "https://b1.example/", {}, "allowed"},
      {R"([{"url": "https://[!a-c]?.example/*"}])",
       "[]",
       "https://b1.example/",
       {},
       "Not allowed to open url https://b1.example/"},
      // File entries say nothing of addresses.
      {R"([{"path": "/*"}])", "[]", "/etc/passwd", {}, "Not allowed to open url /etc/passwd"},
  };
  // The lists are built afresh for each row, so no row depends on another, and the non-fatal check
  // lets the later rows run after a failure. The "-" in the trace stands for no application.
  for (const Case& c : cases)
    EXPECT_EQ(verdict(judge_url(lists(c.allow, c.deny), c.url, c.with)), c.expected)
        << c.allow << " deny " << c.deny << " on " << c.url << " with " << c.with.value_or("-");
}

// A single bad entry replaces the verdict by an error; it is not skipped in favour of the good
// ones. The last row shows this: `web` would allow the address, yet the null in the deny list
// still decides the outcome.
TEST(OpenerScope, AnEntryThatFitsNoFormFailsTheWholeScope) {
  const std::string prefix = "error deserializing scope: ";
  struct Case {
    std::string allow, deny, expected;
  } cases[] = {
      {R"(["https://*"])", "[]",
       prefix + R"(entry "https://*" is neither an address entry (a `url` text) nor a file )"
                "entry (a `path` text)"},
      {R"([{"uri": "https://*"}])", "[]",
       prefix + R"(entry {"uri":"https://*"} is neither an address entry (a `url` text) nor a )"
                "file entry (a `path` text)"},
      {R"([{"url": 1}])", "[]",
       prefix + R"(entry {"url":1} is neither an address entry (a `url` text) nor a file entry )"
                "(a `path` text)"},
      {R"([{"url": "https://[a"}])", "[]",
       prefix + "invalid glob pattern `https://[a`: unclosed bracket class"},
      {R"([{"url": "https://*", "app": 3}])", "[]",
       prefix + "`app` must be null, a boolean or a text, found integer `3`"},
      {R"([{"url": "https://*", "app": ["firefox"]}])", "[]",
       prefix + "`app` must be null, a boolean or a text, found sequence"},
      {R"([{"path": "docs/*"}])", "[]", prefix + "path pattern `docs/*` is not absolute"},
      // Unreadable anywhere, even where no entry would have been needed.
      {web, R"([null])",
       prefix + "entry null is neither an address entry (a `url` text) nor a file entry (a "
                "`path` text)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verdict(judge_url(lists(c.allow, c.deny), "https://example.org/", {})), c.expected)
        << c.allow << " deny " << c.deny;
    // The same lists must give the same error for a file, so address entries are read in full when
    // a path is judged, and file entries when an address is.
    EXPECT_EQ(verdict(judge_path(lists(c.allow, c.deny), "/tmp", {}, true)), c.expected)
        << c.allow << " deny " << c.deny;
  }
}

TEST(OpenerScope, PathPatternsKeepHiddenNamesForALiteralDot) {
  struct Case {
    std::string pattern, path;
    bool plain, literal_dot;  // matches without and with the literal leading dot
  } cases[] = {
      {"/home/u/*", "/home/u/notes.txt", true, true},
      {"/home/u/*", "/home/u/a/b/c", true, true},  // `*` crosses "/"
      {"/home/u/*", "/home/u/.ssh/id", true, false},
      {"/home/u/*", "/home/u/a/.git/config", true, false},
      {"/home/u/*", "/home/u/", true, true},
      {"/home/u/*", "/home/U/x", false, false},
      {"/home/u/.*", "/home/u/.ssh", true, true},
      {"/home/u/*/.git/*", "/home/u/a/.git/config", true, true},
      {"/home/u/*.txt", "/home/u/.txt", true, false},  // the dot does not begin the pattern's name
      {"/home/u/?ssh", "/home/u/.ssh", true, false},
      {"/home/u/[.]ssh", "/home/u/.ssh", true, false},
      {"/home/u/\\.ssh", "/home/u/.ssh", true, true},
      {"/home/u/a.b", "/home/u/a.b", true, true},  // only a leading dot is kept back
      {"/home/u/a?b", "/home/u/a.b", true, true},
      {"/home/u/[!a]", "/home/u/b", true, true},
      {"/home/u/[!a]", "/home/u/a", false, false},
      {"/home/u/[[:digit:]]*", "/home/u/7up", true, true},
      {"/home/u/[]]", "/home/u/]", true, true},
  };
  for (const Case& c : cases) {
    auto pattern = PathPattern::compile(c.pattern);
    // Compiling can fail, and the result is dereferenced below, so a failure has to end the test
    // here.
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.path, false), c.plain) << c.pattern << " on " << c.path;
    EXPECT_EQ(pattern->matches(c.path, true), c.literal_dot)
        << c.pattern << " on " << c.path << " with a literal leading dot";
  }
}

// In a UTF-8 locale (the program's, set by the toolkit) a file pattern matches what the address
// pattern of the same text does: the C library's matcher takes a match of the characters or of
// the bytes, and only the bytes when the path or the pattern is not valid UTF-8.
TEST(OpenerScope, PathPatternsMatchWhatTheAddressPatternsDo) {
  // The name is copied into a string because the pointer returned by setlocale may be invalidated
  // by the next call to it.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // A system without this locale fails here; setlocale then returns null and leaves the locale as
  // it was, so there is nothing to restore.
  ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
  struct Case {
    std::string pattern, path;
    bool matches;
  } cases[] = {
      {"/a/caf?", "/a/caf\xC3\xA9", true},          {"/a/caf??", "/a/caf\xC3\xA9", true},
      {"/a/caf???", "/a/caf\xC3\xA9", false},       {"/a/caf?\xFF", "/a/caf\xC3\xA9\xFF", false},
      {"/a/caf??\xFF", "/a/caf\xC3\xA9\xFF", true}, {"/a/?\xA9", "/a/\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    const auto pattern = PathPattern::compile(c.pattern);
    const auto address = casement::GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern && address) << c.pattern;
    // Both matchers are held to the same expected value, so a change in one that the other does
    // not follow shows up as a failure.
    EXPECT_EQ(address->matches(c.path), c.matches) << c.pattern << " on " << c.path;
    EXPECT_EQ(pattern->matches(c.path, true), c.matches) << c.pattern << " on " << c.path;
  }
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  std::setlocale(LC_ALL, previous.c_str());
}

// A folder with files, a hidden one, a subfolder, and a link that leads out of it.
class OpenerPathScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    m_root = fs::temp_directory_path() / ("opener-scope-" + std::to_string(getpid()));
    // The folders must exist before the files are written, because an output stream creates a file
    // but not its parents.
    fs::create_directories(m_root / "docs" / "sub");
    fs::create_directories(m_root / "outside");
    for (const char* file : {"docs/a.txt", "docs/.hidden", "docs/sub/b.txt", "outside/secret"})
      std::ofstream(m_root / file) << "x";
    // By its text `docs/escape/secret` lies under `docs/`, but it leads to `outside/secret`. This
    // is the case that separates matching the spelling from matching the destination.
    fs::create_directory_symlink(m_root / "outside", m_root / "docs" / "escape");
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the order in which `docs`
  // and `outside` go does not matter.
  void TearDown() override { fs::remove_all(m_root); }

  // Joining does not normalise, so "docs/../outside/secret" reaches the judge with its dots
  // intact.
  std::string at(const std::string& relative) const { return (m_root / relative).string(); }
  // `app` is pasted in as raw JSON: a name must bring its own quotes, as in "\"gedit\"", while
  // true and false go bare. An empty text leaves the field out altogether.
  std::string entry(const std::string& pattern, const std::string& app = "") const {
    return R"({"path": ")" + at(pattern) + "\"" + (app.empty() ? "" : R"(, "app": )" + app) + "}";
  }

  fs::path m_root;
};

// "/" and names of at most NAME_MAX bytes, `size` bytes in all.
std::string long_tail(std::size_t size) {
  std::string out;
  // Each round adds a slash and up to 200 letters, less when little room is left. For a size of
  // 250 the first round gives 201 bytes and the second 1 + 48, which is exactly 250. The loop
  // condition guarantees at least one byte of room, so the unsigned subtraction cannot wrap.
  while (out.size() < size)
    out += "/" + std::string(std::min<std::size_t>(size - out.size() - 1, 200), 'n');
  return out;
}

TEST_F(OpenerPathScope, JudgesFilesByWhereTheirPathsLead) {
  const std::string docs = "[" + entry("docs/*") + "]";
  // `missing` is never created, so the long names below it test the length limits where the file
  // system has no folder to look into. `long_name` is one byte over the limit for a single name.
  const std::string missing = at("docs/missing"), long_name(NAME_MAX + 1, 'n');
  // The two `long_tail` rows sit on either side of the total limit. The first comes to PATH_MAX -
  // 1 bytes and is allowed; the second is one byte longer and is refused, as PATH_MAX counts the
  // terminating null too.
  struct Case {
    std::string allow, deny, path;
    std::optional<std::string> with;
    bool literal_dot;
    bool allowed;
  } cases[] = {
      {docs, "[]", at("docs/a.txt"), {}, true, true},
      {docs, "[]", at("docs/sub/b.txt"), {}, true, true},
      {docs, "[]", at("docs/missing.txt"), {}, true, true},
      {docs, "[]", at("docs/.hidden"), {}, true, false},
      {docs, "[]", at("docs/.hidden"), {}, false, true},
      {"[" + entry("docs/.*") + "]", "[]", at("docs/.hidden"), {}, true, true},
      // Other spellings of a path outside, and paths that lead nowhere known.
      {docs, "[]", at("docs/../outside/secret"), {}, true, false},
      {docs, "[]", at("docs/escape/secret"), {}, true, false},
      {docs, "[]", at("docs/./a.txt"), {}, true, true},
      {docs, "[]", "docs/a.txt", {}, true, false},
      {docs, "[]", "", {}, true, false},
      // A name longer than NAME_MAX, or PATH_MAX bytes in all, names no file, wherever it
      // stands and whether or not the folders above it exist.
      {docs, "[]", at("docs/" + std::string(NAME_MAX, 'n')), {}, true, true},
      {docs, "[]", at("docs/") + long_name, {}, true, false},
      {docs, "[]", missing + "/" + long_name, {}, true, false},
      {docs, "[]", missing + "/" + long_name + "/../../a.txt", {}, true, false},
      {docs, "[]", missing + long_tail(PATH_MAX - 1 - missing.size()), {}, true, true},
      {docs, "[]", missing + long_tail(PATH_MAX - missing.size()), {}, true, false},
      // Deny before allow, whatever its `app` says.
      {docs, "[" + entry("docs/sub/*") + "]", at("docs/sub/b.txt"), {}, true, false},
      {docs, "[" + entry("docs/sub/*", "false") + "]", at("docs/sub/b.txt"), {}, true, false},
      {docs, "[" + entry("docs/sub/*") + "]", at("docs/a.txt"), {}, true, true},
      // Some allowed file entry must take the named application.
      {docs, "[]", at("docs/a.txt"), "gedit", true, false},
      {"[" + entry("docs/*", "\"gedit\"") + "]", "[]", at("docs/a.txt"), "gedit", true, true},
      {"[" + entry("docs/*") + "," + entry("elsewhere/*", "true") + "]", "[]", at("docs/a.txt"),
       "gedit", true, true},
      // Address entries say nothing of files.
      {R"([{"url": "*"}])", "[]", at("docs/a.txt"), {}, true, false},
  };
  for (const Case& c : cases) {
    // A refusal quotes the path as the caller wrote it, not the place it resolved to, so the row
    // through the link expects `docs/escape/secret` in the message.
    const std::string expected =
        c.allowed ? "allowed"
                  : "Not allowed to open path " + c.path + (c.with ? " with " + *c.with : "");
    EXPECT_EQ(verdict(judge_path(lists(c.allow, c.deny), c.path, c.with, c.literal_dot)), expected)
        << c.allow << " deny " << c.deny << " on " << c.path;
  }
}

// The grant without a scope number adds nothing, and the lists stored under "other" must not leak
// into the opener's. What remains is the entry from the grant's scope 7, followed by the opener's
// own.
TEST(OpenerScope, ACallsScopeIsItsGrantsEntriesThenThePluginsOwn) {
  casement::AccessRules rules;
  rules.grant_scopes[7] =
      lists(R"([{"url": "https://granted/*"}])", R"([{"url": "https://no/*"}])");
  rules.module_scopes["opener"] = lists(R"([{"url": "https://own/*"}])");
  rules.module_scopes["other"] = lists(R"([{"url": "https://other/*"}])");
  casement::CommandGrant with_scope, without_scope;
  with_scope.scope = 7;
  const auto scope = call_scope(rules, {&without_scope, &with_scope}, "opener");
  // JSON arrays compare element by element in order, so this also fixes that granted entries come
  // before the plugin's own.
  EXPECT_EQ(json::value_from(scope.allow),
            json::parse(R"([{"url": "https://granted/*"}, {"url": "https://own/*"}])"));
  EXPECT_EQ(json::value_from(scope.deny), json::parse(R"([{"url": "https://no/*"}])"));
}

}  // namespace
}  // namespace opener
