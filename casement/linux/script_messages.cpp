#include <glib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/string.hpp>

#include "backend.hpp"
#include "core/base64.hpp"
#include "core/bridge/names.hpp"
#include "core/bridge/transport.hpp"
#include "core/json_text.hpp"
#include "core/ui_thread.hpp"
#include "linux/bridge.hpp"
#include "linux/page_identity.hpp"

namespace casement::gtk {
namespace {

// The reply WebKit promised the page for one message, and the script context the message
// arrived in, where the answer's value is made. Both are WebKit's and are let go on the UI
// thread; a reply let go unanswered resolves the page's promise with undefined.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_reply(webkit_script_message_reply_ref(reply)),
        m_context(static_cast<JSCContext*>(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(m_reply);
    g_object_unref(m_context);
  }

  // The answer as the page script reads it, one JSON text: [id, value] or [id, base64 text, true]
  // for a callback, a string for the console. WebKit takes one string from here at the cost of
  // one value of the script engine: an array made here would cost one for itself and one for
  // each element, each a round of the engine's lock.
  void answer(const bridge::MessageAnswer& answer) {
    const std::string reply = std::visit([](const auto& a) { return reply_text(a); }, answer);
    GBytes* bytes = g_bytes_new_static(reply.data(), reply.size());
    JSCValue* value = jsc_value_new_string_from_bytes(m_context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(m_reply, value);
    g_object_unref(value);
  }

  // Lets go of a reply on the UI thread, now or as soon as it runs.
  static void release(PendingReply* pending) {
    if (on_ui_thread()) {
      delete pending;
      return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) {
          delete static_cast<PendingReply*>(p);
          return G_SOURCE_REMOVE;
        },
        pending, nullptr);
  }

 private:
  // "[" id "," open body close, in one allocation: a body may be megabytes long.
  static std::string framed(std::uint32_t id, std::string_view open, std::string_view body,
                            std::string_view close) {
    const std::string number = std::to_string(id);
    std::string out;
    out.reserve(number.size() + open.size() + body.size() + close.size() + 2);
    return out.append(1, '[').append(number).append(1, ',').append(open).append(body).append(close);
  }
  static std::string reply_text(const bridge::JsonAnswer& a) {
    return framed(a.id, "", a.text, "]");
  }
  // Base64 text needs no escaping in a JSON string.
  static std::string reply_text(const bridge::BytesAnswer& a) {
    return framed(a.id, "\"", base64_encode(a.data), "\",true]");
  }
  static std::string reply_text(const bridge::ConsoleError& a) {
    return to_json(boost::json::string(a.text));
  }

  WebKitScriptMessageReply* m_reply;
  JSCContext* m_context;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  // Only our own channel posts here, and it posts text.
  if (!jsc_value_is_string(value)) return FALSE;
  // The text in UTF-8, in the very buffer WebKit converts it into, which is read in place: the
  // plain string reader would copy it once more, which a large message pays for in time and
  // memory.
  GBytes* text = jsc_value_to_string_as_bytes(value);
  if (!text) return FALSE;
  std::shared_ptr<PendingReply> pending(new PendingReply(reply, jsc_value_get_context(value)),
                                        &PendingReply::release);
  identify_message(view, text,
                   [pending = std::move(pending)](bridge::MessageAnswer a) { pending->answer(a); });
  return TRUE;
}

void deliver(GtkBackend& backend, WebKitWebView* webview, bridge::ScriptMessage message,
             bridge::MessageResponder respond) {
  backend.guarded([&] {
    backend.events().on_script_message(window_of(webview), std::move(message), std::move(respond));
  });
}

}  // namespace

void register_script_messages(GtkBackend& backend, WebKitWebView* webview) {
  follow_pages(webview, [&backend, webview](bridge::ScriptMessage message,
                                            bridge::MessageResponder respond) {
    deliver(backend, webview, std::move(message), std::move(respond));
  });
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview);
  const std::string signal =
      "script-message-with-reply-received::" + std::string(bridge::message_handler);
  // The view owns the content manager, so it outlives this connection.
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), webview);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, std::string(bridge::message_handler).c_str(), nullptr);
}

}  // namespace casement::gtk
