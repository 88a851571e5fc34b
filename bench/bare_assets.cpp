// The floor of the built-in file figures: plain WebKitGTK answering a custom scheme of its own
// with the front end's files, read once into memory and served as they are (no decompression,
// no worker, no lookup beyond one map), with the headers the shell's answers carry. Its page runs
// the same measuring script as the shell's; prints one JSON line of figures and exits. With
// "--sandbox", its web process runs in WebKit's sandbox, as the shell's does where bubblewrap
// works; on WebKitGTK 6.0 it always does.
#include <string>

#include <boost/json.hpp>

#include "program.hpp"

namespace json = boost::json;

int main(int argc, char** argv) {
  bench::start_toolkit(argc, argv);
  const bool quick = bench::quick_run(argc, argv);
  bench::sandbox_if_asked(argc, argv);
  const json::object sizes = bench::serve_folder("bare", FRONTEND_DIR, "bare://localhost");
  json::array files;
  for (const auto& [path, size] : sizes) files.push_back({{"path", path}, {"size", size}});

  WebKitWebView* view = bench::bare_window();
  bench::answer_cpu_time(view);
  bench::on_page_done(view, [](json::value page) {
    return json::object{{"answered", bench::folder_requests_answered()}, {"page", page}};
  });
  const std::string html =
      "<!doctype html><title>bare</title><script>" + bench::measuring_script(BENCH_JS) +
      "\nmeasureFiles(" + json::serialize(files) + (quick ? ", true" : ", false") +
      ")\n"
      "  .then((figures) => "
      "window.webkit.messageHandlers.done.postMessage(JSON.stringify(figures)))\n"
      "  .catch((e) => window.webkit.messageHandlers.done.postMessage('failed: ' + e));\n"
      "</script>";
  webkit_web_view_load_html(view, html.c_str(), "bare://localhost/");
  bench::exit_after(600);
  bench::run_main_loop();
}
