#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <atomic>
#include <string>

#include "driver.hpp"
#include "harness.hpp"
#include "http_server.hpp"

namespace fallback_e2e {
casement::AppManifest generated_manifest(const casement::AssetStore& assets);
const casement::AssetStore& packed_assets();
}  // namespace fallback_e2e

// A window that names a built-in page for failed loads: its first address refuses connections,
// later ones fail, are cancelled or fail only in a frame.
namespace {

using namespace std::chrono_literals;

const std::string offline_page = "casement://localhost/offline.html";

std::string uri() {
  return e2e::on_ui([] {
    const char* uri = webkit_web_view_get_uri(e2e::webview("main"));
    return std::string(uri ? uri : "");
  });
}

// What the page for failed loads shows, once it is shown for `address` (JSON text: address,
// reason, code), or "" when it is not shown within the wait.
std::string shown_failure(const std::string& address) {
  std::string shown;
  e2e::wait_until([&] {
    shown = e2e::run("main", "if (!location.href.startsWith(" + e2e::js_string(offline_page) +
                                 ") || document.readyState !== 'complete') return null;"
                                 "const text = (id) => document.getElementById(id).textContent;"
                                 "return [text('address'), text('reason'), text('code')];");
    return shown != "null" && boost::json::parse(shown).as_array()[0].as_string() == address;
  });
  return shown.starts_with("[") && boost::json::parse(shown).as_array()[0].as_string() == address
             ? shown
             : "";
}

class LoadFailed : public testing::Test {
 protected:
  // Clicks the middle of the element `selector` of the main window's page as a user would.
  void click(const std::string& selector) { e2e::click_element(x, "main", selector); }

  e2e::XSession x;
};

TEST_F(LoadFailed, AnUnreachableFirstPageShowsThePageWithTheAddressAndTheReason) {
  EXPECT_EQ(e2e::wait_for_load("main", 0), e2e::LoadEnd::failed);
  const auto shown = shown_failure("http://127.0.0.1:2/app/");
  ASSERT_FALSE(shown.empty()) << "the page for failed loads is not shown; the window has " << uri();
  const auto fields = boost::json::parse(shown).as_array();
  EXPECT_NE(fields[1].as_string().find("refused"), std::string::npos) << shown;
  EXPECT_EQ(fields[2].as_string(), "connection-refused") << shown;
}

// The user's retry goes to the failed address: while it still fails the page comes back with
// it, never retrying by itself; once it is served, the real page shows.
TEST_F(LoadFailed, ARetryShowsThePageAgainUntilTheAddressIsServed) {
  std::atomic<bool> up = false;
  test_support::HttpServer server([&](const test_support::HttpRequest&) {
    test_support::HttpResponse response;
    if (!up) response.status = 0;  // the connection closes unanswered
    response.body = "<title>Served</title><p id='served'>served</p>";
    return response;
  });
  // Its query and fragment reach the page, and the retry, unchanged.
  const std::string address = server.url("/app/?q=a+b&x=%2F#part");
  EXPECT_EQ(e2e::attempt_load("main", address), e2e::LoadEnd::failed);
  ASSERT_FALSE(shown_failure(address).empty()) << uri();
  EXPECT_EQ(server.requests(), 1);

  e2e::run("main", "window.before = true; return 0;");
  click("#retry");
  ASSERT_TRUE(server.wait_for_requests(2));
  ASSERT_TRUE(e2e::wait_until([] {
    return e2e::run("main",
                    "return window.before === undefined && "
                    "document.readyState === 'complete' && !!document.getElementById('code');") ==
           "true";
  })) << uri();
  EXPECT_FALSE(shown_failure(address).empty()) << uri();
  EXPECT_EQ(server.requests(), 2);

  up = true;
  click("#retry");
  ASSERT_TRUE(e2e::wait_until([] {
    return e2e::run("main", "return document.getElementById('served')?.textContent ?? null;") ==
           "\"served\"";
  })) << uri();
  EXPECT_EQ(uri(), address);
  EXPECT_EQ(server.requests(), 3);
}

// A load that is given up (a response the view does not show) and a frame that fails leave the
// page as it is.
TEST_F(LoadFailed, CancelledLoadsAndFailedFramesShowNoPage) {
  test_support::HttpServer server([](const test_support::HttpRequest& request) {
    test_support::HttpResponse response;
    if (request.path == "/file.bin") {
      response.content_type = "application/octet-stream";
      response.body = std::string(64, '\x01');
    } else if (request.path == "/framed/") {
      response.body = "<p id='framed'>framed</p><iframe src='http://127.0.0.1:2/frame/'></iframe>";
    } else {
      response.body = "<p id='here'>here</p>";
    }
    return response;
  });
  e2e::load("main", server.url("/here/"));
  EXPECT_EQ(e2e::attempt_load("main", server.url("/file.bin")), e2e::LoadEnd::failed);
  // A page for the failure would have been asked for before this runs on the UI thread.
  EXPECT_EQ(uri(), server.url("/here/"));
  EXPECT_EQ(e2e::run("main", "return document.getElementById('here')?.textContent;"), "\"here\"");

  e2e::load("main", server.url("/framed/"));
  EXPECT_EQ(uri(), server.url("/framed/"));
  EXPECT_EQ(e2e::run("main", "return document.getElementById('framed')?.textContent;"),
            "\"framed\"");
}

// The test build trusts its servers' certificate for 127.0.0.1 only; by the name localhost it
// fails.
TEST_F(LoadFailed, ACertificateThatFailsShowsThePage) {
  test_support::HttpServer server(test_support::serve_pages({{"/", "<p>secure</p>"}}),
                                  test_support::HttpServer::Scheme::https);
  std::string address = server.url("/");
  address.replace(address.find("127.0.0.1"), 9, "localhost");
  // WebKit ends a load whose certificate was refused as finished, without "load-failed".
  e2e::attempt_load("main", address);
  const auto shown = shown_failure(address);
  ASSERT_FALSE(shown.empty()) << uri();
  EXPECT_EQ(boost::json::parse(shown).as_array()[2].as_string(), "tls") << shown;
}

}  // namespace

int main(int argc, char** argv) {
  e2e::run_tests_in_app(argc, argv,
                        fallback_e2e::generated_manifest(fallback_e2e::packed_assets()));
}
