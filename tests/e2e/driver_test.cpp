/*
 * Tests the driver and the test server on the one window "main", which main() opens on about:blank
 * before handing over to run_tests_in_app. Each test that needs a server makes its own, loads a
 * page from it into that window and then evaluates scripts in the page. The window keeps its page
 * from one test to the next, so a test that depends on the page loads it first.
 */
#include <gtest/gtest.h>

#include <boost/url/url.hpp>
#include <casement/manifest.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "driver.hpp"
#include "http_server.hpp"

// What every in-process test takes on trust from the driver and the test server.
namespace {

using namespace std::chrono_literals;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

// Status 0 stands for no answer at all, which a page load must report as failed. The echo answer
// repeats method, path with query, the X-Test header or "-", and body, so one string shows what
// reached the handler.
HttpResponse serve(const HttpRequest& request) {
  if (request.path == "/drop") return {0, "", {}, ""};
  if (request.path.starts_with("/echo")) {
    const auto header = request.headers.find("x-test");
    return {201,
            "text/plain",
            {{"X-Answer", "yes"}},
            request.method + " " + request.path + " " +
                (header == request.headers.end() ? "-" : header->second) + " " + request.body};
  }
  return {200, "text/html", {}, "<!doctype html><title>page</title><p>page</p>"};
}

// Keys keep the order in which the script made them: b comes before a in the expected text.
TEST(Driver, RunAnswersWithJsonOrSaysWhatWentWrong) {
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {
      {"return {b: 1, a: [true, null, 'x']};", R"({"b":1,"a":[true,null,"x"]})"},
      {"await new Promise((r) => setTimeout(r, 10)); return 2;", "2"},
      {"const unused = 1;", "undefined"},
      {"throw new TypeError('no good');", "THREW: TypeError: no good"},
      {"await Promise.reject(new Error('refused'));", "THREW: Error: refused"},
  };
  // The body is printed on a mismatch, since all cases share this line.
  for (const auto& c : cases) EXPECT_EQ(e2e::run("main", c.body), c.expected) << c.body;
  // Kept reachable: WebKit answers a call whose promise the collector has taken with an error.
  EXPECT_EQ(e2e::run("main", "window.never = new Promise(() => {}); await never;", 200ms),
            "TIMED OUT");
}

TEST(Driver, OnUiRunsTasksOnTheUiThreadAndCarriesTheirExceptionsBack) {
  EXPECT_NE(e2e::on_ui([] { return std::this_thread::get_id(); }), std::this_thread::get_id());
  EXPECT_THROW(e2e::on_ui([] { throw std::domain_error("from the UI thread"); }),
               std::domain_error);
  // UI-thread objects are refused to the suite's thread.
  EXPECT_THROW(e2e::webview("main"), std::logic_error);
  // The label is looked up on the UI thread here, so the error is about the missing window and has
  // to travel back through on_ui.
  EXPECT_THROW(e2e::on_ui([] { e2e::webview("nothing"); }), std::invalid_argument);
}

TEST(Driver, LoadsEndFinishedOrFailedOverHttpAndHttps) {
  HttpServer http(serve);
  HttpServer https(serve, HttpServer::Scheme::https);
  EXPECT_EQ(e2e::attempt_load("main", http.url("/page")), e2e::LoadEnd::finished);
  EXPECT_EQ(e2e::attempt_load("main", http.url("/drop")), e2e::LoadEnd::failed);
  // The web views trust the test certificate.
  EXPECT_EQ(e2e::attempt_load("main", https.url("/page")), e2e::LoadEnd::finished);
  // Run while the https page is still shown; the next load would replace it.
  EXPECT_EQ(e2e::run("main", "return location.href;"), "\"" + https.url("/page") + "\"");
  EXPECT_THROW(e2e::load("main", http.url("/drop")), std::runtime_error);
  // One for /page and two for /drop: a dropped request counts too.
  EXPECT_EQ(http.requests(), 3);
  EXPECT_EQ(https.requests(), 1);
}

TEST(Driver, TheServerHandsTheRequestToItsHandlerAndItsAnswerBack) {
  HttpServer server(serve);
  e2e::load("main", server.url("/page"));
  // The relative address resolves against the page just loaded, so the request stays on one origin
  // and needs no preflight that would raise the count.
  EXPECT_EQ(e2e::run("main", R"(
    const r = await fetch('/echo?q=1', {method: 'POST', body: 'sent', headers: {'X-Test': 'on'}});
    return [r.status, r.headers.get('Content-Type'), r.headers.get('X-Answer'), await r.text()];)"),
            R"([201,"text/plain","yes","POST /echo?q=1 on sent"])");
  // The page and the fetch.
  EXPECT_TRUE(server.wait_for_requests(2));

  // Pages are found without their query: /a.html?v=1 loads.
  HttpServer pages(test_support::serve_pages({{"/a.html", "<p>a</p>"}}, {{"X-Page", "a"}}));
  EXPECT_EQ(e2e::attempt_load("main", pages.url("/a.html?v=1")), e2e::LoadEnd::finished);
  EXPECT_EQ(e2e::run("main", R"(
    const [a, b] = await Promise.all([fetch('/a.html'), fetch('/b.html')]);
    return [a.status, a.headers.get('X-Page'), await a.text(), b.status];)"),
            R"([200,"a","<p>a</p>",404])");
}

}  // namespace

int main(int argc, char** argv) {
  casement::AppManifest manifest;
  manifest.config.product_name = "Driver";
  manifest.config.identifier = "org.casement.driver-test";
  casement::WindowEntry entry;
  entry.label = "main";
  entry.title = "Driver";
  entry.url = boost::urls::url("about:blank");
  manifest.config.windows = {entry};
  // Does not return; the process ends with the suite's status.
  e2e::run_tests_in_app(argc, argv, std::move(manifest));
}
