#include <memory>
#include <string>

#include "core/bridge/names.hpp"
#include "core/bridge/transport.hpp"
#include "gtk/backend.hpp"
#include "gtk/bridge.hpp"
#include "gtk/page_identity.hpp"

namespace casement::gtk {
namespace {

// A web view that scripts are evaluated in, if it still exists when they arrive. The weak
// reference may be let go on any thread.
struct ViewRef {
  GWeakRef view;
  explicit ViewRef(WebKitWebView* v) { g_weak_ref_init(&view, v); }
  ~ViewRef() { g_weak_ref_clear(&view); }
  ViewRef(const ViewRef&) = delete;
  ViewRef& operator=(const ViewRef&) = delete;
};

void evaluate(WebKitWebView* webview, const std::string& script) {
  webkit_web_view_evaluate_javascript(webview, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only our own channel posts here, and it posts text.
  if (!jsc_value_is_string(value)) return;
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
  identify_message(view, text.get());
}

void deliver(GtkBackend& backend, WebKitWebView* webview, const std::shared_ptr<ViewRef>& target,
             bridge::ScriptMessage message) {
  backend.guarded([&] {
    auto evaluate_in_view = [target](std::string script) {
      if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&target->view))) {
        evaluate(view, script);
        g_object_unref(view);
      }
    };
    backend.events().on_script_message(window_of(webview), std::move(message),
                                       std::move(evaluate_in_view));
  });
}

}  // namespace

void register_script_messages(GtkBackend& backend, WebKitWebView* webview) {
  // One weak reference serves every answer to this view. The view's page state keeps it; being
  // weak, it keeps the view alive no longer, and an answer arriving after the view is gone
  // finds nothing to run in.
  follow_pages(webview, [&backend, webview, target = std::make_shared<ViewRef>(webview)](
                            bridge::ScriptMessage message) {
    deliver(backend, webview, target, std::move(message));
  });
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview);
  const std::string signal = "script-message-received::" + std::string(bridge::message_handler);
  // The view owns the content manager, so it outlives this connection.
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), webview);
  webkit_user_content_manager_register_script_message_handler(
      manager, std::string(bridge::message_handler).c_str());
}

}  // namespace casement::gtk
