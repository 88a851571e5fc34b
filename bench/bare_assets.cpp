// The baseline of the built-in file benchmark: plain WebKitGTK answering a custom scheme of its
// own with the front end's files, read once into memory and served as they are (no
// decompression, no worker, no lookup beyond one map), with the headers the shell's answers
// carry. Its page runs the same measuring script; prints one JSON line of figures and exits.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include <boost/json.hpp>

namespace {

namespace fs = std::filesystem;

constexpr const char* scheme = "bare";
constexpr const char* page_origin = "bare://localhost";

struct File {
  GBytes* bytes;
  std::string content_type;
};

// Keyed by path ("/assets/framework.svg"); the bytes live as long as the process.
std::map<std::string, File, std::less<>> g_files;
// Requests the handler answered: a page's fetches that a cache took would not count.
long g_answered = 0;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The types the shell gives the front end's files; the driver checks that both agree.
std::string content_type_of(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".html") return "text/html";
  if (extension == ".js") return "text/javascript";
  if (extension == ".css") return "text/css";
  if (extension == ".svg") return "image/svg+xml";
  return "application/octet-stream";
}

// Every regular file below `dir` but dot-files and dot-folders, as the packer takes them.
void load_files(const fs::path& dir) {
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename().string().starts_with('.')) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string bytes = read_file(it->path());
    g_files["/" + fs::relative(it->path(), dir).generic_string()] = {
        g_bytes_new(bytes.data(), bytes.size()), content_type_of(it->path())};
  }
}

std::string page() {
  boost::json::array files;
  for (const auto& [path, file] : g_files)
    files.push_back({{"path", path}, {"size", g_bytes_get_size(file.bytes)}});
  return "<!doctype html><title>bare</title><script>" + read_file(BENCH_JS) + "\nmeasureFiles(" +
         boost::json::serialize(files) +
         ")\n"
         "  .then((figures) => "
         "window.webkit.messageHandlers.done.postMessage(JSON.stringify(figures)))\n"
         "  .catch((e) => window.webkit.messageHandlers.done.postMessage('failed: ' + e));\n"
         "</script>";
}

void serve_file(WebKitURISchemeRequest* request, gpointer) {
  ++g_answered;
  const auto found = g_files.find(std::string_view(webkit_uri_scheme_request_get_path(request)));
  if (found == g_files.end()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const File& file = found->second;
  GInputStream* stream = g_memory_input_stream_new_from_bytes(file.bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(file.bytes)));
  webkit_uri_scheme_response_set_status(response, 200, soup_status_get_phrase(200));
  webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", page_origin);
  soup_message_headers_append(headers, "Content-Type", file.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  if (std::string_view(text).starts_with("failed")) {
    std::fprintf(stderr, "the page %s\n", text);
    std::_Exit(1);
  }
  std::printf("{\"answered\": %ld, \"page\": %s}\n", g_answered, text);
  std::fflush(stdout);
  g_free(text);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  load_files(FRONTEND_DIR);
  // As the shell registers its own scheme: secure, so that https pages may reach it, and with
  // CORS applied.
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, scheme, serve_file, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

  GtkWidget* view = webkit_web_view_new();
  WebKitUserContentManager* manager =
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  g_signal_connect(manager, "script-message-received::done", G_CALLBACK(on_done), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "done");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  const std::string html = page();
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(),
                            (std::string(page_origin) + "/").c_str());
  g_timeout_add_seconds(
      600,
      [](gpointer) -> gboolean {
        std::fputs("the benchmark did not finish in time\n", stderr);
        std::_Exit(1);
      },
      nullptr);
  gtk_main();
}
