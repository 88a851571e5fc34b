#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "core/bridge/names.hpp"
#include "core/bridge/transport.hpp"
#include "core/ui_thread.hpp"
#include "gtk/backend.hpp"
#include "gtk/bridge.hpp"
#include "gtk/page_identity.hpp"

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

  // The answer as the page script reads it: [id, JSON text] or [id, base64 text, true] for a
  // callback, a plain text for the console.
  void answer(bridge::MessageAnswer answer) {
    JSCValue* value = std::visit([this](auto& a) { return to_value(a); }, answer);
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
  JSCValue* text(const std::string& text) {
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(m_context, bytes);
    g_bytes_unref(bytes);
    return value;
  }
  JSCValue* pair(std::uint32_t id, JSCValue* item) {
    JSCValue* value =
        jsc_value_new_array(m_context, G_TYPE_UINT, id, JSC_TYPE_VALUE, item, G_TYPE_NONE);
    g_object_unref(item);
    return value;
  }
  JSCValue* to_value(bridge::JsonAnswer& a) { return pair(a.id, text(a.text)); }
  JSCValue* to_value(bridge::ConsoleError& a) { return text(a.text); }
  // Bytes travel as base64 text: WebKit passes no ArrayBuffer from here to the page.
  JSCValue* to_value(bridge::BytesAnswer& a) {
    const std::string encoded = base64_encode(a.data);
    return jsc_value_new_array(m_context, G_TYPE_UINT, a.id, G_TYPE_STRING, encoded.c_str(),
                               G_TYPE_BOOLEAN, TRUE, G_TYPE_NONE);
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
  identify_message(view, text, [pending = std::move(pending)](bridge::MessageAnswer a) {
    pending->answer(std::move(a));
  });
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
