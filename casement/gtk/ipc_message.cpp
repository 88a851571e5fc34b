/*
 * Takes the text messages a page posts to WebKit's script message handler and answers them with
 * JavaScript run in the same web view. Each message is checked, parsed into a call and passed to
 * the backend's events along with a responder. The responder may be used after the handler has
 * returned: its script goes through on_ui_thread() to the view, which is held only weakly
 * meanwhile, so a pending reply does not keep a closed view alive.
 */
#include <memory>
#include <string>

#include <boost/url/parse.hpp>

#include "core/bridge/names.hpp"
#include "core/bridge/transport.hpp"
#include "gtk/backend.hpp"
#include "gtk/bridge.hpp"

namespace casement::gtk {
namespace {

void evaluate(WebKitWebView* webview, const std::string& script) {
  webkit_web_view_evaluate_javascript(webview, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A web view that replies are evaluated in, if it still exists when they arrive.
struct ReplyTarget {
  GtkBackend* backend;
  GWeakRef webview;

  // GLib tracks a GWeakRef by its address, so a ReplyTarget must stay where it was built. Callers
  // share one through a shared_ptr instead of copying it.
  ReplyTarget(GtkBackend* b, WebKitWebView* view) : backend(b) { g_weak_ref_init(&webview, view); }
  ~ReplyTarget() { g_weak_ref_clear(&webview); }
};

void evaluate_in(const std::shared_ptr<ReplyTarget>& target, std::string script) {
  on_ui_thread(*target->backend, [target, script = std::move(script)] {
    // The result is a strong reference, or null once the view is gone, in which case the reply is
    // dropped. The reference keeps the view alive during the call and is released here, on the UI
    // thread, as it may be the last.
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&target->webview))) {
      evaluate(view, script);
      g_object_unref(view);
    }
  });
}

struct Handler {
  GtkBackend* backend;
  WebKitWebView* webview;  // owns the content manager this handler is connected to
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& handler = *static_cast<Handler*>(data);
  handler.backend->guarded([&] {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
      evaluate(handler.webview, ipc::console_error_script("IPC message is not text"));
      return;
    }
    // Read in place: a message may carry many megabytes.
    const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
    const std::string_view message(text.get());

    // WebKit says nothing about the posting frame; only the top frame holds the invoke key.
    const char* uri = webkit_web_view_get_uri(handler.webview);
    // A view with no address gives null, hence "", which does not parse as a URI: the message is
    // then refused with "the page has no address".
    const auto page = boost::urls::parse_uri(uri ? uri : "");
    auto call = page ? ipc::parse_script_message(message, *page)
                     : Result<CommandCall>(Error{"the page has no address"});
    if (!call) {
      evaluate(handler.webview,
               ipc::console_error_script("invalid IPC message: " + call.error().message));
      return;
    }

    auto target = std::make_shared<ReplyTarget>(handler.backend, handler.webview);
    // Copied out because `call` is moved away below. With callback 7 and error 8, a failed reply
    // goes to 8 and any other to 7.
    const std::uint32_t ok = call->callback, failed = call->error;
    Responder responder([target, ok, failed](CallReply reply) {
      evaluate_in(target, ipc::reply_script(reply.is_failure() ? failed : ok, reply));
    });
    const WindowId window = bridge_window(handler.webview);
    handler.backend->events().on_call(window, std::move(*call), std::move(responder));
  });
}

}  // namespace

void register_ipc_messages(GtkBackend& backend, WebKitWebView* webview) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview);
  // The signal detail after "::" must equal the name registered below. Connecting comes first, so
  // no message can arrive before there is a handler for it.
  const std::string signal = "script-message-received::" + std::string(bridge::message_handler);
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), new Handler{&backend, webview},
      [](gpointer h, GClosure*) { delete static_cast<Handler*>(h); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler(
      manager, std::string(bridge::message_handler).c_str());
}

}  // namespace casement::gtk
