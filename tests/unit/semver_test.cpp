/*
 * Checks parse_semver in both directions: accepted texts must split into the right parts and print
 * back unchanged, and refused ones must name their reason. The parsed values are then compared
 * with each other for precedence, where build metadata has no say. Each test holds its own table
 * of cases, and nothing is shared between them.
 */
#include <casement/semver.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using casement::parse_semver;

TEST(SemVer, ParsesTheGrammarsParts) {
  struct Case {
    std::string text;
    std::uint64_t major, minor, patch;
    std::string pre_release, build;
  };
  // 0a and 00a may start with zeros because they contain letters and so are not numbers, and build
  // metadata may do so even when it is all digits. In 1.0.0-a+b-c the hyphen after the plus
  // belongs to the metadata. 18446744073709551615 is the largest 64-bit value.
  const std::vector<Case> cases = {
      {"1.0.0", 1, 0, 0, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.2.3-alpha.0.x-y", 1, 2, 3, "alpha.0.x-y", ""},
      {"1.2.3-0a.00a", 1, 2, 3, "0a.00a", ""},
      {"1.2.3+001.build-7", 1, 2, 3, "", "001.build-7"},
      {"1.2.3-rc.1+exp.sha.5114f85", 1, 2, 3, "rc.1", "exp.sha.5114f85"},
      {"1.0.0-a+b-c", 1, 0, 0, "a", "b-c"},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    auto v = parse_semver(c.text);
    // Stops the test here on failure, since the checks below read the parsed value.
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre_release) << c.text;
    EXPECT_EQ(v->build_metadata, c.build) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RejectsWhatTheGrammarDoesNot) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // 18446744073709551616 is one more than 64 bits hold. -1.0.0 is reported as lacking its three
  // parts, not as having a bad number.
  const std::vector<Case> cases = {
      {"", "expected major.minor.patch"},
      {"1.0", "expected major.minor.patch"},
      {"1.0.0.0", "expected major.minor.patch"},
      {"01.0.0", "leading zero in major"},
      {"1.00.0", "leading zero in minor"},
      {"1.0.01", "leading zero in patch"},
      {"1..0", "minor version is empty"},
      {"v1.0.0", "major version is not a number"},
      {"1.0.0 ", "patch version is not a number"},
      {"-1.0.0", "expected major.minor.patch"},
      {"18446744073709551616.0.0", "too large"},
      {"1.0.0-", "empty pre-release identifier"},
      {"1.0.0-a..b", "empty pre-release identifier"},
      {"1.0.0-01", "leading zero in pre-release identifier `01`"},
      {"1.0.0-a_b", "invalid character in pre-release"},
      {"1.0.0+", "empty build metadata identifier"},
      {"1.0.0+a.", "empty build metadata identifier"},
      {"1.0.0+a+b", "invalid character in build metadata"},
      {"1.0.0-\xc3\xa9", "invalid character in pre-release"},
  };
  for (const auto& c : cases) {
    auto v = parse_semver(c.text);
    ASSERT_FALSE(v) << c.text;
    // The reason may stand anywhere in the message, but the whole refused text must also appear in
    // backquotes.
    EXPECT_NE(v.error().message.find(c.reason), std::string::npos)
        << c.text << " gave: " << v.error().message;
    EXPECT_NE(v.error().message.find("`" + c.text + "`"), std::string::npos) << c.text;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Each strictly above the one before it.
  const std::vector<std::string> ascending = {"0.9.99",
                                              "1.0.0-0",
                                              "1.0.0-2",
                                              "1.0.0-10",
                                              "1.0.0-alpha",
                                              "1.0.0-alpha.1",
                                              "1.0.0-alpha.beta",
                                              "1.0.0-beta",
                                              "1.0.0-beta.2",
                                              "1.0.0-beta.11",
                                              "1.0.0-rc.1",
                                              "1.0.0",
                                              "1.0.1",
                                              "1.1.0",
                                              "1.10.0",
                                              "2.0.0",
                                              "10.0.0",
                                              "18446744073709551615.0.0"};
  // Compares all 324 ordered pairs, each text with itself included, so the positions give the
  // expected result. 1.0.0-2 at 2 and 1.0.0-10 at 3 must compare as less, although "10" sorts
  // before "2" as text.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      auto a = *parse_semver(ascending[i]);
      auto b = *parse_semver(ascending[j]);
      EXPECT_EQ(a <=> b, i <=> j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(a == b, i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

TEST(SemVer, BuildMetadataHasNoPrecedence) {
  auto plain = *parse_semver("1.0.0");
  auto built = *parse_semver("1.0.0+20240101");
  auto other = *parse_semver("1.0.0+exp");
  // Equal versions can thus print differently: to_string keeps the metadata that == ignores.
  EXPECT_TRUE(plain == built);
  EXPECT_TRUE(built == other);
  EXPECT_EQ(built <=> other, std::strong_ordering::equal);
  // Metadata does not lift a pre-release up to its release.
  EXPECT_TRUE(*parse_semver("1.0.0-rc.1+a") < plain);
}

}  // namespace
