// The page shown in place of a failed load: its address at the application's own origin, given
// the failed address and the reason as query parameters a page can read back.
#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <map>
#include <string>

#include "core/load_failure.hpp"

namespace casement {
namespace {

std::map<std::string, std::string> params_of(const std::string& address) {
  auto url = boost::urls::parse_uri(address);
  EXPECT_TRUE(url) << address;
  std::map<std::string, std::string> params;
  if (url)
    for (auto param : url->params()) params[param.key] = param.value;
  return params;
}

TEST(LoadFailure, ThePageIsABuiltInOneAtTheApplicationsOrigin) {
  EXPECT_EQ(load_failed_page_address("/offline.html"), "casement://localhost/offline.html");
  EXPECT_EQ(load_failed_page_address("/pages/down.html"), "casement://localhost/pages/down.html");
}

TEST(LoadFailure, TheFailedAddressReasonAndCodeSurviveTheirEncoding) {
  const std::string page = "casement://localhost/offline.html";
  struct Case {
    LoadFailure failure;
    const char* name;
  };
  const Case cases[] = {
      {{"http://127.0.0.1:2/", "Could not connect: Connection refused", "connection-refused"},
       "plain"},
      // An address with its own query, fragment and escapes must come back unchanged, and must
      // not add parameters of its own to the page's.
      {{"https://host.example/a%20b/?reason=x&code=y#part", "50% & more = \"odd\"", "tls"},
       "query and fragment"},
      {{"https://h\xc3\xa9.example/", "r\xc3\xa9seau #1 + 2", ""}, "non-ASCII, no code"},
  };
  for (const auto& c : cases) {
    auto address = load_failed_address(page, c.failure);
    ASSERT_TRUE(address) << c.name;
    auto url = boost::urls::parse_uri(*address);
    ASSERT_TRUE(url) << c.name << ": " << *address;
    EXPECT_EQ(url->scheme(), "casement") << c.name;
    EXPECT_EQ(url->host(), "localhost") << c.name;
    EXPECT_EQ(url->path(), "/offline.html") << c.name;
    EXPECT_FALSE(url->has_fragment()) << c.name;
    auto params = params_of(*address);
    EXPECT_EQ(params["address"], c.failure.address) << c.name;
    EXPECT_EQ(params["reason"], c.failure.reason) << c.name;
    EXPECT_EQ(params.count("code"), c.failure.code.empty() ? 0u : 1u) << c.name;
    if (!c.failure.code.empty()) {
      EXPECT_EQ(params["code"], c.failure.code) << c.name;
    }
    EXPECT_EQ(url->params().size(), c.failure.code.empty() ? 2u : 3u) << c.name << ": " << *address;
  }
}

TEST(LoadFailure, ThePagesOwnFailureIsNotAnsweredWithItselfAgain) {
  const std::string page = "casement://localhost/offline.html";
  const LoadFailure own{"casement://localhost/offline.html?address=http%3A%2F%2Fx%2F&reason=r",
                        "gone", ""};
  EXPECT_FALSE(load_failed_address(page, own));
  EXPECT_FALSE(load_failed_address(page, {"casement://localhost/offline.html", "gone", ""}));
  // Another built-in page of the same origin is an ordinary failure.
  EXPECT_TRUE(load_failed_address(page, {"casement://localhost/other.html", "gone", ""}));
}

}  // namespace
}  // namespace casement
