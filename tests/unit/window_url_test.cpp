/*
 * Checks how parse_window_url sorts a text into an absolute address or an AppPath, and that a bad
 * address is refused with a message quoting it.
 */
#include <casement/window_entry.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowUrl, TextWithASchemeIsAnAbsoluteAddressAnythingElseABuiltInPath) {
  struct Case {
    std::string text;
    bool absolute;
  };
  // A colon after a valid scheme is enough, as mailto: shows without any slashes. Empty text is a
  // path, not an error.
  const std::vector<Case> cases = {
      {"https://quenmoor.example/quenmoor/", true},
      {"casement://localhost/index.html", true},
      {"mailto:someone@example.org", true},
      {"index.html", false},
      {"sub/page.html?x=1", false},
      {"/index.html", false},
      {"1http://x/", false},  // a scheme starts with a letter
      {"", false},
  };
  for (const auto& c : cases) {
    auto url = casement::parse_window_url(c.text);
    ASSERT_TRUE(url) << c.text << ": " << url.error().message;
    if (c.absolute) {
      ASSERT_TRUE(std::holds_alternative<boost::urls::url>(*url)) << c.text;
      EXPECT_EQ(std::get<boost::urls::url>(*url).buffer(), c.text);
    } else {
      ASSERT_TRUE(std::holds_alternative<casement::AppPath>(*url)) << c.text;
      // The path is kept as written, with its query and any leading slash.
      EXPECT_EQ(std::get<casement::AppPath>(*url).path, c.text);
    }
  }
}

TEST(WindowUrl, RejectsAnInvalidAbsoluteAddressNamingIt) {
  // Each has a valid scheme, so it must fail as an address and not fall back to a path.
  for (std::string text : {"https://exa mple.org/", "https://[::1/", "https://host/%zz"}) {
    auto url = casement::parse_window_url(text);
    ASSERT_FALSE(url) << text;
    EXPECT_NE(url.error().message.find("invalid window address `" + text + "`"), std::string::npos)
        << url.error().message;
  }
}

}  // namespace
