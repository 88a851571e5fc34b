#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "asset_fixture.hpp"
#include "casement/async.hpp"
#include "casement/diagnostics.hpp"
#include "core/assets/asset_server.hpp"

namespace casement {
namespace {

using testing::FixtureStore;

constexpr std::string_view index_html =
    "<!doctype html>\n<html lang=\"en\">\n  <head><link rel=\"stylesheet\" href=\"/styles.css\">"
    "</head>\n  <body><p>welcome</p></body>\n</html>\n";
constexpr std::string_view styles_css = "body { color: #0f0f0f; }\n";
constexpr std::string_view main_js = "window.addEventListener(\"DOMContentLoaded\", () => {});\n";
constexpr std::string_view javascript_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n";
constexpr std::string_view about_html = "<!doctype html><p>about</p>\n";
constexpr std::string_view docs_index_html = "<!doctype html><p>docs</p>\n";
constexpr std::string_view notes_txt = "plain notes\n";
constexpr std::string_view replaced_css = "p { margin: 0; }\n";

constexpr std::string_view view_origin = "https://quenmoor.example";

void fill_site(FixtureStore& fixture) {
  fixture.file("/assets/javascript.svg", javascript_svg)
      .file("/styles.css", styles_css)
      .file("/index.html", index_html)
      .file("/main.js", main_js)
      .file("/about.html", about_html)
      .file("/docs/index.html", docs_index_html)
      .file("/notes/caf\xC3\xA9.txt", notes_txt)
      .file("/\xEF\xBF\xBD.css", replaced_css);
}

SchemeResponse request(const AssetStore& store, std::string address,
                       std::string origin = std::string(view_origin)) {
  return AssetServer(store).handle({std::move(address), std::move(origin)});
}

std::string body_of(const SchemeResponse& response) {
  const auto bytes = response.body_bytes();
  return {bytes.begin(), bytes.end()};
}

struct Served {
  std::string address;
  std::string_view body;
  std::string_view content_type;
};

TEST(AssetServer, ServesEachAddressWithItsFileAndType) {
  FixtureStore fixture;
  fill_site(fixture);
  const std::string o = "casement://localhost";
  const Served cases[] = {
      {o, index_html, "text/html"},
      {o + "/", index_html, "text/html"},
      {o + "/index.html", index_html, "text/html"},
      {o + "/styles.css", styles_css, "text/css"},
      {o + "/assets/javascript.svg?v=2#top", javascript_svg, "image/svg+xml"},
      {o + "/main.js#part?x=1", main_js, "text/javascript"},
      {o + "/?page=main.js", index_html, "text/html"},
      {o + "/assets%2Fjavascript.svg", javascript_svg, "image/svg+xml"},
      {o + "/main.js/", main_js, "text/javascript"},
      {o + "/notes/caf%C3%A9.txt", notes_txt, "text/plain"},
      {o + "/%FF.css", replaced_css, "text/css"},
      // Unknown paths get the welcome page, typed by its content, not by the asked name.
      {o + "/missing", index_html, "text/html"},
      {o + "/missing.png", index_html, "text/html"},
      {o + "/missing.js", index_html, "text/html"},
      {o + "/about", about_html, "text/html"},
      {o + "/docs", docs_index_html, "text/html"},
      {o + "/docs/", docs_index_html, "text/html"},
      {o + "/index", index_html, "text/html"},
      {o + "/assets", index_html, "text/html"},
      // Keys match whole: dot segments name nothing and cannot reach outside the store.
      {o + "/../index.html", index_html, "text/html"},
      {o + "/./main.js", index_html, "text/html"},
      {o + "/%2e%2e/main.js", index_html, "text/html"},
      {o + "/assets/../main.js", index_html, "text/html"},
      // Only the application's own origin has paths.
      {"https://quenmoor.example/main.js", index_html, "text/html"},
      {"casement://other/main.js", index_html, "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const SchemeResponse response = request(fixture.store(), c.address);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(body_of(response), c.body);
    EXPECT_EQ(response.header("Content-Type"), c.content_type);
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), view_origin);
    EXPECT_EQ(response.header("Content-Security-Policy"), std::nullopt);
  }
}

// Files are found by key whatever order the store lists them in; of two entries with one key
// the first is served, as a store read from the front would serve it.
TEST(AssetServer, FindsEveryFileOfALargeStoreInAnyOrder) {
  FixtureStore fixture;
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("/f/" + std::to_string((i * 7919) % 300) + ".txt");
  for (const std::string& key : keys) fixture.file(key, "content of " + key);
  fixture.file("/f/42.txt", "a later copy").file("/index.html", index_html);
  const AssetServer server(fixture.store());
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    const SchemeResponse response = server.handle({"casement://localhost" + key, "null"});
    EXPECT_EQ(body_of(response), "content of " + key);
  }
  EXPECT_EQ(body_of(server.handle({"casement://localhost/f/42.txt", "null"})),
            "content of /f/42.txt");
  EXPECT_EQ(body_of(server.handle({"casement://localhost/f/300.txt", "null"})), index_html);
}

// Bytes that do not compress: stored, they take more than `size` bytes.
std::string incompressible(std::size_t size) {
  std::string noise;
  for (std::uint32_t x = 2463534242u; noise.size() < size;) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    noise += char(x & 0xff);
  }
  return noise;
}

// A request is answered at once when the file it resolves to, through the same fallbacks as
// the answer itself, is stored small or is missing; a large one is left to handle().
TEST(AssetServer, AnswersAtOnceOnlyWhatResolvesToASmallFile) {
  FixtureStore fixture;
  fill_site(fixture);
  const std::string noise = incompressible(AssetServer::quick_size + 1024);
  fixture.file("/large.bin", noise).file("/large/index.html", noise);
  const AssetServer server(fixture.store());
  const std::pair<std::string, bool> cases[] = {
      {"casement://localhost/styles.css", true}, {"casement://localhost/styles.css?v=2#top", true},
      {"casement://localhost/about", true},      {"casement://localhost/docs/", true},
      {"casement://localhost/", true},           {"casement://localhost/missing.png", true},
      {"casement://localhost/large.bin", false}, {"casement://localhost/large/", false},
  };
  for (const auto& [address, quick] : cases) {
    SCOPED_TRACE(address);
    const AssetRequest asset{address, std::string(view_origin)};
    const auto answer = server.quick_answer(asset);
    ASSERT_EQ(answer.has_value(), quick);
    const SchemeResponse full = server.handle(asset);
    if (answer) {
      EXPECT_EQ(answer->status, full.status);
      EXPECT_EQ(body_of(*answer), body_of(full));
      EXPECT_EQ(answer->header("Content-Type"), full.header("Content-Type"));
    } else {
      EXPECT_EQ(full.status, 200);
      EXPECT_GT(full.body_bytes().size(), AssetServer::quick_size);
    }
  }
  FixtureStore empty;
  const auto missing = AssetServer(empty.store()).quick_answer({"casement://localhost/a", "null"});
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->status, 500);
}

// A large file is decompressed by handle() the first time and kept if there is room: from then
// on it is answered at once, with the same bytes. One larger than all that is kept stays work
// for handle().
TEST(AssetServer, AnswersALargeFileAtOnceOnceItIsKept) {
  FixtureStore fixture;
  const std::string large = incompressible(AssetServer::quick_size + 1024);
  const std::string huge = large + std::string(AssetServer::kept_limit, 'a');
  fixture.file("/large.bin", large).file("/huge.bin", huge);
  const AssetServer server(fixture.store());
  const std::tuple<std::string, const std::string*, bool> cases[] = {
      {"casement://localhost/large.bin", &large, true},
      {"casement://localhost/huge.bin", &huge, false},
  };
  for (const auto& [address, body, kept] : cases) {
    SCOPED_TRACE(address);
    const AssetRequest asked{address, std::string(view_origin)};
    EXPECT_FALSE(server.quick_answer(asked).has_value());
    EXPECT_EQ(body_of(server.handle(asked)), *body);
    const auto again = server.quick_answer(asked);
    ASSERT_EQ(again.has_value(), kept);
    if (!again) continue;
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(body_of(*again), *body);
    EXPECT_EQ(again->header("Access-Control-Allow-Origin"), view_origin);
    EXPECT_EQ(body_of(server.handle(asked)), *body);
  }
}

TEST(AssetServer, NamesTheRequestingViewsOriginOnEveryAnswer) {
  FixtureStore site;
  fill_site(site);
  FixtureStore empty;
  for (const std::string origin : {"https://quenmoor.example", "casement://localhost", "null"}) {
    SCOPED_TRACE(origin);
    EXPECT_EQ(request(site.store(), "casement://localhost/main.js", origin)
                  .header("Access-Control-Allow-Origin"),
              origin);
    EXPECT_EQ(request(empty.store(), "casement://localhost/main.js", origin)
                  .header("Access-Control-Allow-Origin"),
              origin);
  }
}

TEST(AssetServer, AnswersNotFoundWithTheNormalisedPathWhenTheWelcomePageIsMissing) {
  FixtureStore fixture;
  fixture.file("/styles.css", styles_css);
  const std::pair<std::string, std::string> cases[] = {
      {"casement://localhost", "asset not found: index.html"},
      {"casement://localhost/", "asset not found: index.html"},
      {"casement://localhost/missing.js/", "asset not found: missing.js"},
      {"casement://localhost/a%20b?x#y", "asset not found: a b"},
      {"casement://localhost//twice", "asset not found: /twice"},
  };
  for (const auto& [address, text] : cases) {
    SCOPED_TRACE(address);
    const SchemeResponse response = request(fixture.store(), address);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(body_of(response), text);
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), view_origin);
  }
}

// Each fallback is a debug record and a failed lookup an error record, made only when a sink
// asks for them.
TEST(AssetServer, ReportsFallbacksAndFailuresToADiagnosticSinkOnly) {
  FixtureStore site, bare;
  fill_site(site);
  bare.file("/styles.css", styles_css);
  std::vector<std::string> records;
  const auto lookups = [&] {
    records.clear();
    request(site.store(), "casement://localhost/about");
    request(site.store(), "casement://localhost/docs");
    request(site.store(), "casement://localhost/styles.css");
    request(bare.store(), "casement://localhost/missing");
    return records;
  };
  EXPECT_TRUE(lookups().empty());  // off by default
  set_diagnostics(DiagnosticLevel::debug, [&](DiagnosticLevel level, std::string_view text) {
    records.push_back((level == DiagnosticLevel::error ? "error: " : "debug: ") +
                      std::string(text));
  });
  EXPECT_EQ(lookups(), (std::vector<std::string>{
                           "debug: Asset `about` not found; fallback to about.html",
                           "debug: Asset `docs` not found; fallback to docs.html",
                           "debug: Asset `docs` not found; fallback to docs/index.html",
                           "debug: Asset `missing` not found; fallback to missing.html",
                           "debug: Asset `missing` not found; fallback to missing/index.html",
                           "debug: Asset `missing` not found; fallback to index.html",
                           "error: asset not found: missing",
                       }));
  set_diagnostics(DiagnosticLevel::error, [&](DiagnosticLevel, std::string_view text) {
    records.push_back(std::string(text));
  });
  EXPECT_EQ(lookups(), std::vector<std::string>{"asset not found: missing"});
  set_diagnostics(DiagnosticLevel::off, nullptr);
  EXPECT_TRUE(lookups().empty());
}

TEST(AssetServer, TreatsAStreamThatDoesNotDecompressAsAbsent) {
  auto truncated = testing::compress(about_html);
  truncated.resize(truncated.size() / 2);
  auto trailing = testing::compress(styles_css);
  trailing.push_back(0x00);
  FixtureStore fixture;
  fixture.file("/index.html", index_html)
      .stream("/main.js", {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01})
      .stream("/about.html", truncated)
      .stream("/styles.css", trailing)
      .stream("/empty.css", {});
  for (const std::string path :
       {"/main.js", "/about", "/about.html", "/styles.css", "/empty.css"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(read_asset(fixture.store(), path == "/about" ? "/about.html" : path), std::nullopt);
    const SchemeResponse response = request(fixture.store(), "casement://localhost" + path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(body_of(response), index_html);
    EXPECT_EQ(response.header("Content-Type"), "text/html");
  }

  FixtureStore broken_welcome;
  broken_welcome.stream("/index.html", {0x1b, 0x00});
  const SchemeResponse response = request(broken_welcome.store(), "casement://localhost/");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(body_of(response), "asset not found: index.html");
}

TEST(AssetServer, RepairsInvalidUtf8InHtmlFilesOnlyAndServesOthersByteForByte) {
  FixtureStore fixture;
  fixture.file("/index.html", "<p>caf\xE9 \xF0\x9F\x98</p>")
      .file("/logo.bin", std::string_view("\x00\xE9\xFF\xFE", 4));
  EXPECT_EQ(body_of(request(fixture.store(), "casement://localhost/")),
            "<p>caf\xEF\xBF\xBD \xEF\xBF\xBD</p>");
  const SchemeResponse binary = request(fixture.store(), "casement://localhost/logo.bin");
  EXPECT_EQ(body_of(binary), std::string_view("\x00\xE9\xFF\xFE", 4));
  EXPECT_EQ(binary.header("Content-Type"), "application/octet-stream");
}

TEST(AssetServer, ReadsTheStoredBytesBack) {
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "line " + std::to_string(i) + "\n";
  FixtureStore fixture;
  fixture.file("/large.txt", large).file("/empty.txt", "");
  const auto bytes = read_asset(fixture.store(), "/large.txt");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), large);
  EXPECT_EQ(read_asset(fixture.store(), "/empty.txt"), std::vector<unsigned char>{});
  EXPECT_EQ(read_asset(fixture.store(), "/Large.txt"), std::nullopt);
  EXPECT_EQ(read_asset(fixture.store(), "large.txt"), std::nullopt);
}

// One server keeps the small files it has decompressed: every later answer must still be the
// one a fresh server gives, with the origin of the request at hand, also once more files have
// been asked for than it keeps.
TEST(AssetServer, AnswersEveryRepeatedRequestAsAFreshServerWould) {
  FixtureStore fixture;
  fill_site(fixture);
  std::vector<std::string> addresses = {"casement://localhost/",
                                        "casement://localhost/main.js",
                                        "casement://localhost/styles.css",
                                        "casement://localhost/assets/javascript.svg",
                                        "casement://localhost/about",
                                        "casement://localhost/docs/",
                                        "casement://localhost/missing",
                                        "casement://localhost//main.js",
                                        "casement://localhost/index.html?x=1"};
  // Each compresses far below the small-file size; together they are more than is kept.
  const std::size_t count = AssetServer::kept_limit / (64 * 1024) + 4;
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < count; ++i)
    contents.push_back(std::string(64 * 1024, char('a' + i % 26)) + std::to_string(i));
  for (std::size_t i = 0; i < count; ++i) {
    fixture.file("/big/" + std::to_string(i) + ".txt", contents[i]);
    addresses.push_back("casement://localhost/big/" + std::to_string(i) + ".txt");
  }
  const AssetServer server(fixture.store());
  for (int round = 0; round < 2; ++round) {
    for (const std::string& address : addresses) {
      for (const std::string origin : {"https://quenmoor.example", "null"}) {
        SCOPED_TRACE(address + " for " + origin + " in round " + std::to_string(round));
        const SchemeResponse kept = server.handle({address, origin});
        const SchemeResponse fresh = request(fixture.store(), address, origin);
        EXPECT_EQ(kept.status, fresh.status);
        EXPECT_EQ(body_of(kept), body_of(fresh));
        EXPECT_EQ(kept.header("Content-Type"), fresh.header("Content-Type"));
        EXPECT_EQ(kept.header("Access-Control-Allow-Origin"), origin);
      }
    }
  }
}

TEST(AssetServer, AnswersAlikeOnManyWorkersAtOnce) {
  FixtureStore fixture;
  fill_site(fixture);
  const AssetServer server(fixture.store());
  const AssetRequest asked{"casement://localhost/styles.css", std::string(view_origin)};
  std::vector<std::future<SchemeResponse>> answers;
  for (int i = 0; i < 16; ++i) {
    auto promise = std::make_shared<std::promise<SchemeResponse>>();
    answers.push_back(promise->get_future());
    spawn([&, promise] { promise->set_value(server.handle(asked)); });
  }
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const SchemeResponse response = answer.get();
    EXPECT_EQ(body_of(response), styles_css);
    EXPECT_EQ(response.header("Content-Type"), "text/css");
  }
  EXPECT_EQ(body_of(server.handle(asked)), styles_css);
}

TEST(AsyncRuntime, RunsTasksOffTheCallingThread) {
  std::promise<std::thread::id> ran;
  auto where = ran.get_future();
  spawn([&] { ran.set_value(std::this_thread::get_id()); });
  ASSERT_EQ(where.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_NE(where.get(), std::this_thread::get_id());
}

TEST(WebViewOrigin, IsSchemeHostAndExplicitPortOrNull) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://quenmoor.example/quenmoor/", "https://quenmoor.example"},
      {"casement://localhost/index.html", "casement://localhost"},
      {"http://127.0.0.1:8123/page?x#y", "http://127.0.0.1:8123"},
      {"https://quenmoor.example:443/", "https://quenmoor.example"},
      {"http://quenmoor.example:80/", "http://quenmoor.example"},
      {"http://quenmoor.example:443/", "http://quenmoor.example:443"},
      {"casement://localhost:80/", "casement://localhost:80"},
      {"http://host:/", "http://host"},
      {"HTTPS://Quenmoor.Example/", "https://quenmoor.example"},
      {"https://user:secret@quenmoor.example/", "https://quenmoor.example"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"data:text/html,<p>hi</p>", "null"},
      {"about:blank", "null"},
      {"file:///tmp/page.html", "null"},
      {"not an address", "null"},
  };
  for (const auto& [address, origin] : cases)
    EXPECT_EQ(web_view_origin(address), origin) << address;
}

}  // namespace
}  // namespace casement
