/*
 * Runs globs through tables of rows, where a row is compiled afresh and then either matched
 * against a text or expected to be refused. Compiling yields a pattern or an error with a message,
 * so the tests establish which one they hold before they dereference it. One table fixes what
 * matches, the other what does not compile, and between them stands text with embedded NUL bytes.
 */
#include <casement/glob.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using casement::GlobPattern;

TEST(Glob, MatchesTheWholeTextCaseSensitively) {
  struct Case {
    std::string pattern;
    std::string text;
    bool matches;
  };
  // A `]` directly after `[` or `[!` is a member of the set, not its end, so `[]]` matches "]" and
  // `[!]]` matches "a" but not "]".
  const std::vector<Case> cases = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "a/b/c", true},  // "*" crosses "/"
      {"https://*", "https://example.org/path/to?q=1", true},
      {"https://*", "HTTPS://example.org/", false},
      {"https://*", "http://example.org/", false},
      {"mailto:*", "mailto:someone@example.org", true},
      {"a*b", "a/x/b", true},
      {"a*b", "a/x/bc", false},
      {"*.example.org", ".example.org", true},  // no special meaning for leading dots
      {"?", "/", true},
      {"?", "", false},
      {"?", "ab", false},
      {"win-?", "win-1", true},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[!abc]", "d", true},
      {"[!abc]", "a", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "Bx", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[[:digit:]]*", "7up", true},
      {"[[:digit:]]*", "up", false},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"[\\]]", "]", true},
  };
  for (const auto& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    // ASSERT leaves the test here because the lines below dereference `pattern`, which needs a
    // successful compile.
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.text), c.matches) << "`" << c.pattern << "` on `" << c.text << "`";
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

TEST(Glob, TextWithANulByteNeverMatches) {
  // The matcher reads C strings: without care "main\0evil" would be read as "main".
  auto main = *GlobPattern::compile("main");
  // The explicit length 9 keeps the NUL and "evil" in the string; built from the bare literal it
  // would stop at "main" and match.
  EXPECT_FALSE(main.matches(std::string("main\0evil", 9)));
  EXPECT_FALSE(main.matches(std::string("main\0", 5)));
  auto any = *GlobPattern::compile("*");
  EXPECT_FALSE(any.matches(std::string("a\0b", 3)));
}

TEST(Glob, RejectsInvalidPatterns) {
  struct Case {
    std::string pattern;
    std::string reason;
  };
  // `[]` counts as empty, not unclosed, even though its `]` is read as a member elsewhere.
  const std::vector<Case> cases = {
      {"main\\", "trailing backslash"},
      {"[a\\", "trailing backslash"},
      {"[abc", "unclosed bracket class"},
      {"a[!b", "unclosed bracket class"},
      {"[[:alpha:]", "unclosed bracket class"},
      {"[]", "empty bracket class"},
      {"[!]", "empty bracket class"},
      {"x[]y", "empty bracket class"},
      {"[[:alpah:]]", "unknown class name `alpah`"},
      {"[[:alpha]", "unclosed class name"},
      {"[[=a=]]", "not supported"},
      {std::string("ma\0in", 5), "NUL byte"},
  };
  for (const auto& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_FALSE(pattern) << c.pattern;
    EXPECT_NE(pattern.error().message.find(c.reason), std::string::npos)
        << c.pattern << " gave: " << pattern.error().message;
  }
}

}  // namespace
