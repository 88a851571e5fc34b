#include "linux/page_identity.hpp"

#include <cstdint>
#include <deque>
#include <memory>

#include <boost/url/parse.hpp>

#include "core/bridge/names.hpp"
#include "core/ui_thread.hpp"

namespace casement::gtk {
namespace {

constexpr const char* state_key = "casement-page-identity";

// A message with the token of the page load that posted it, and the number of the first read of
// the page begun after it arrived. Its token and its text lie in `posted`.
struct PageMessage {
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> posted{nullptr, g_bytes_unref};
  std::string_view token;
  bridge::ScriptMessage message;
  bridge::MessageResponder respond;
  std::uint64_t first_read_after = 0;
};

struct PageState {
  WebKitWebView* view;
  std::function<void(bridge::ScriptMessage, bridge::MessageResponder)> deliver;
  // The page shown, as last read from it; an empty token while unknown, and an empty address
  // while unknown or not absolute.
  std::string token;
  boost::urls::url address;
  bool reading = false;
  bool committed_while_reading = false;
  // Reads of the page are numbered from 1 as they begin; the last one finished.
  std::uint64_t reads_begun = 0;
  std::uint64_t last_read = 0;
  std::deque<PageMessage> waiting;
};

PageState& state_of(WebKitWebView* view) {
  return *static_cast<PageState*>(g_object_get_data(G_OBJECT(view), state_key));
}

bool is_token(std::string_view text) {
  if (text.size() != bridge::page_token_length) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void read_page(PageState& s);

// Delivers the waiting messages in order, each with the page its token names. A token other
// than the one known may be that of a page just shown: a read begun before the message arrived
// may have run before that page's channel made its token, so the page is read again, and only a
// read begun after the message arrived says its token is not the page's.
void deliver_waiting(PageState& s) {
  while (!s.waiting.empty() && !s.reading) {
    const bool known = !s.token.empty() && s.waiting.front().token == s.token;
    if (!known && s.last_read < s.waiting.front().first_read_after) {
      read_page(s);
      return;
    }
    PageMessage next = std::move(s.waiting.front());
    s.waiting.pop_front();
    if (known)
      next.message.page = s.address;
    else
      next.message.page.clear();
    s.deliver(std::move(next.message), std::move(next.respond));
  }
}

std::string string_at(JSCValue* array, guint index) {
  auto* item = jsc_value_object_get_property_at_index(array, index);
  std::string text;
  if (item && jsc_value_is_string(item)) {
    char* chars = jsc_value_to_string(item);
    text = chars;
    g_free(chars);
  }
  if (item) g_object_unref(item);
  return text;
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  PageState& s = state_of(view);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  s.reading = false;
  s.last_read = s.reads_begun;
  s.token.clear();
  s.address.clear();
  if (value && jsc_value_is_array(value)) {
    const std::string token = string_at(value, 0);
    if (is_token(token)) {
      s.token = token;
      const std::string address = string_at(value, 1);
      if (auto parsed = boost::urls::parse_absolute_uri(address)) s.address = *parsed;
    }
  }
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  // The page that answered may already be gone again.
  if (s.committed_while_reading) {
    read_page(s);
    return;
  }
  deliver_waiting(s);
}

// The page's own global and address, read together from the document that holds them: neither
// can be changed by the page's scripts.
void read_page(PageState& s) {
  s.reading = true;
  ++s.reads_begun;
  s.committed_while_reading = false;
  static const std::string script =
      "[window." + std::string(bridge::page_token) + ", location.href]";
  webkit_web_view_evaluate_javascript(s.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, on_read, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  PageState& s = state_of(view);
  s.token.clear();
  s.address.clear();
  if (s.reading) s.committed_while_reading = true;
}

}  // namespace

void follow_pages(WebKitWebView* webview,
                  std::function<void(bridge::ScriptMessage, bridge::MessageResponder)> deliver) {
  require_ui_thread();
  g_object_set_data_full(G_OBJECT(webview), state_key,
                         new PageState{webview, std::move(deliver), {}, {}, false, false, 0, 0, {}},
                         [](gpointer s) { delete static_cast<PageState*>(s); });
  g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

void identify_message(WebKitWebView* webview, GBytes* posted, bridge::MessageResponder respond) {
  require_ui_thread();
  PageState& s = state_of(webview);
  PageMessage message;
  message.posted.reset(posted);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(posted, &size));
  std::string_view text(data, size);
  if (is_token(text.substr(0, bridge::page_token_length))) {
    message.token = text.substr(0, bridge::page_token_length);
    text.remove_prefix(bridge::page_token_length);
  }
  message.message.text = text;
  message.respond = std::move(respond);
  message.first_read_after = s.reads_begun + 1;
  if (!s.reading && s.waiting.empty() && !s.token.empty() && message.token == s.token) {
    message.message.page = s.address;
    s.deliver(std::move(message.message), std::move(message.respond));
    return;
  }
  s.waiting.push_back(std::move(message));
  deliver_waiting(s);
}

}  // namespace casement::gtk
