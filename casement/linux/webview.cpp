#include "backend.hpp"
#include "linux/bridge.hpp"

namespace casement::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, WindowHandle* h) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      bool allowed = true;
      h->backend->guarded(
          [&] { allowed = h->backend->events().on_navigation(h->id, uri ? uri : ""); });
      // A new-window request that passes still opens nothing: "create" answers no view.
      allowed ? webkit_policy_decision_use(decision) : webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // A response the view cannot show is neither shown nor downloaded; the page stays.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision)))
        webkit_policy_decision_ignore(decision);
      else
        webkit_policy_decision_use(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Page dialogs complete at once without any interface.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // Nobody is asked, so leaving the page is not held up.
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      // An alert needs nothing; a prompt left without text yields null.
      break;
  }
  return TRUE;
}

// No sign-in dialog and no credentials: the load goes on without them, so the page shows the
// server's own answer to an unauthenticated request.
gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

// A WebDriver session closing its browsing context asks as the window manager would.
void on_close(WebKitWebView*, WindowHandle* h) {
  h->backend->guarded([h] { h->backend->events().on_close_requested(h->id); });
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  webkit_web_view_reload(view);
}

GObjectPtr<WebKitSettings> make_settings(const WindowSettings& window) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* s = settings.get();
  webkit_settings_set_enable_developer_extras(s, inspector_offered);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_enable_tabs_to_links(s, TRUE);
  webkit_settings_set_enable_javascript(s, window.javascript);
  if (window.user_agent) webkit_settings_set_user_agent(s, window.user_agent->c_str());
  return settings;
}

}  // namespace

GObjectPtr<GtkWidget> GtkBackend::create_webview(const WindowSpec& spec) {
  auto settings = make_settings(spec.settings);
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitWebContext* context = web_context(spec.settings);
  const bool automation = automated(spec);
  if (automation) allow_automation(context, *this);
  auto webview = GObjectPtr<GtkWidget>::retain(
      new_webview(spec.settings, context, settings.get(), content.get(), automation));
  GtkWidget* view = webview.get();

  connect(view, "decide-policy", on_decide_policy, *this, spec.id);
  if (automation) connect(view, "close", on_close, *this, spec.id);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), nullptr);
  report_load_failures(*this, spec.id, view);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  ask_about_media(view);
  if (spec.settings.drag_drop) take_drags(view, *this, spec.id);
  install_bridge(*this, WEBKIT_WEB_VIEW(view), spec);
  return webview;
}

}  // namespace casement::gtk
