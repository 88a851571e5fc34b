/*
 * Runs scripts in two windows of one application and compares the JSON text they return with exact
 * strings, to show how built-in files are answered over the custom scheme. The main function
 * describes a local and a hosted window in a manifest, and the driver runs the tests inside that
 * application. Before each test body the fixture waits for the local page, so scripts can fetch
 * from it without loading it again.
 */
#include <gtest/gtest.h>

#include <casement/asset_store.hpp>
#include <casement/manifest.hpp>
#include <string>

#include "driver.hpp"

namespace assets_e2e {
const casement::AssetStore& packed_assets();
}

namespace {

using namespace std::chrono_literals;

// The window "hosted" stands for the main window: its start address is an https page, so its
// scheme handler names that origin as the reader of the built-in files.
constexpr const char* local_start = "casement://localhost/";
constexpr const char* hosted_start = "https://quenmoor.example/quenmoor/";

// The catch turns a refused read into a two-element array with the error's name; an answered read
// gives four elements.
constexpr const char* read_styles = R"js(
  try {
    const response = await fetch("casement://localhost/styles.css");
    return [location.origin, response.status, response.headers.get("Content-Type"),
            await response.text()];
  } catch (error) {
    return [location.origin, error.name];
  }
)js";

// This is the stylesheet as a JSON string, quotes included: in a raw literal \n stays a backslash
// and an n, so the text can be joined straight into an expected array.
constexpr const char* fixture_css =
    R"j("body {\n  background-color: rgb(1, 2, 3);\n}\n\n#status {\n  color: rgb(4, 5, 6);\n}\n")j";

// The load event fires once, so the script waits for it only while the page is still loading; on a
// complete page the wait would never end.
constexpr const char* front_end_script = R"js(
    if (document.readyState !== "complete")
      await new Promise((loaded) => addEventListener("load", loaded, { once: true }));
    const logo = document.getElementById("logo");
    return [location.href, getComputedStyle(document.body).backgroundColor,
            document.getElementById("status").textContent,
            logo.complete, logo.naturalWidth, logo.naturalHeight];
  )js";

// The paths cover a name with no file, which gets the HTML page with status 200, an encoded slash
// with query and fragment, a trailing slash and a missing extension. Fifteen characters of each
// body are enough to tell the files apart.
constexpr const char* paths_script = R"js(
    const answers = [];
    for (const path of ["/missing.js", "/assets%2Flogo.svg?v=2#top", "/main.js/", "/index"]) {
      const response = await fetch(path);
      answers.push([path, response.status, response.headers.get("Content-Type"),
                    response.headers.get("Access-Control-Allow-Origin"),
                    (await response.text()).slice(0, 15)]);
    }
    return answers;
  )js";

// Even numbers ask for the script and odd ones for the stylesheet, 16 of each; the number in the
// query makes the 32 addresses differ.
constexpr const char* many_script = R"js(
    const paths = Array.from({ length: 32 }, (_, i) => i % 2 ? `/styles.css?${i}` : `/main.js?${i}`);
    const texts = await Promise.all(paths.map((p) => fetch(p).then((r) => r.text())));
    const css = texts.filter((t) => t.startsWith("body {")).length;
    const js = texts.filter((t) => t.startsWith("document.")).length;
    return [css, js];
  )js";

// assets/noise.bin holds 24 KiB of xorshift output, which does not compress: stored larger than
// the files answered at once, it is decompressed on the pool and answered from there.
constexpr const char* large_file_script = R"js(
    const expected = new Uint8Array(24576);
    let x = 2463534242;
    for (let i = 0; i < expected.length; i++) {
      x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
      expected[i] = x & 255;
    }
    const answers = await Promise.all(Array.from({ length: 8 }, (_, i) =>
      fetch(`/assets/noise.bin?${i}`).then(async (r) => [r.status, new Uint8Array(await r.arrayBuffer())])));
    return answers.map(([status, bytes]) =>
      [status, bytes.length, bytes.every((b, i) => b === expected[i])]);
  )js";

class BuiltInFiles : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(e2e::wait_for_load("local", 0), e2e::LoadEnd::finished); }
  std::string js(const char* label, const char* body) { return e2e::run(label, body); }
};

TEST_F(BuiltInFiles, TheFrontEndLoadsWithItsStylesheetScriptAndImage) {
  EXPECT_EQ(js("local", front_end_script),
            R"j(["casement://localhost/","rgb(1, 2, 3)","script ran",true,32,24])j");
}

TEST_F(BuiltInFiles, PathsResolveWithTheirTypesAndTheViewsOriginThroughTheWebView) {
  EXPECT_EQ(js("local", paths_script),
            R"j([["/missing.js",200,"text/html","casement://localhost","<!doctype html>"],)j"
            R"j(["/assets%2Flogo.svg?v=2#top",200,"image/svg+xml","casement://localhost",)j"
            R"j("<svg xmlns=\"htt"],)j"
            R"j(["/main.js/",200,"text/javascript","casement://localhost","document.getEle"],)j"
            R"j(["/index",200,"text/html","casement://localhost","<!doctype html>"]])j");
}

TEST_F(BuiltInFiles, ManyRequestsAtOnceAreEachAnsweredWithTheirOwnFile) {
  EXPECT_EQ(js("local", many_script), "[16,16]");
}

TEST_F(BuiltInFiles, ALargeFileReachesManyRequestsAtOnceWholeAndUnchanged) {
  std::string each = "[200,24576,true]", all = "[" + each;
  for (int i = 1; i < 8; ++i) all += "," + each;
  EXPECT_EQ(js("local", large_file_script), all + "]");
}

TEST_F(BuiltInFiles, TheHostedOriginReadsThemCrossOriginAndNoOtherOriginDoes) {
  // The HTML is loaded under an address of the hosted origin, so that location.origin matches the
  // reader named in the answers.
  e2e::load_html("hosted", "<!doctype html><p>hosted application</p>",
                 std::string(hosted_start) + "hosted.html");
  EXPECT_EQ(js("hosted", read_styles),
            std::string(R"j(["https://quenmoor.example",200,"text/css",)j") + fixture_css + "]");

  // The same window's answers name only the origin it was created with.
  e2e::load_html("hosted", "<!doctype html><p>another site</p>", "https://other.example/page.html");
  // The browser rejects a fetch whose answer names a different origin, and the script's catch
  // reports it as TypeError.
  EXPECT_EQ(js("hosted", read_styles), R"j(["https://other.example","TypeError"])j");
}

casement::WindowEntry window(const char* label, const char* title, const char* address) {
  casement::WindowEntry entry;
  entry.label = label;
  entry.title = title;
  entry.url = boost::urls::url(address);
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  casement::AppManifest manifest;
  manifest.config.product_name = "Built-in files";
  manifest.config.identifier = "org.casement.assets-test";
  manifest.config.windows = {window("local", "Local page", local_start),
                             window("hosted", "Hosted page", hosted_start)};
  // The manifest holds a pointer to the store, so the store must outlive the application.
  manifest.assets = &assets_e2e::packed_assets();
  e2e::run_tests_in_app(argc, argv, std::move(manifest));
}
