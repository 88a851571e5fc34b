// The part of the program a WebDriver service (WebKitWebDriver) talks to. The service starts
// the program with `--automation` and connects through WebKit's remote inspector; each session
// it opens asks the context for a web view to drive.
#include <string>

#include "backend.hpp"

namespace casement::gtk {
namespace {

// The label of the window a session drives: the application's own window, with its page
// scripts, schemes and access rules, not a view made for the test.
constexpr std::string_view automation_label = "main";

// A session is answered with the window's existing view, once: the application has one window
// and no tabs, so a later request for another browsing context gets none, and the service
// reports it failed.
GtkWidget* on_create_web_view(WebKitAutomationSession*, GtkBackend* backend) {
  for (const auto& [id, window] : backend->windows()) {
    auto* view = WEBKIT_WEB_VIEW(window.webview.get());
    if (!webkit_web_view_is_controlled_by_automation(view)) continue;
    if (g_object_get_data(G_OBJECT(view), "casement-automation-given")) return nullptr;
    g_object_set_data(G_OBJECT(view), "casement-automation-given", GINT_TO_POINTER(1));
    return GTK_WIDGET(view);
  }
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                           GtkBackend* backend) {
  // The service matches the client's browserName with this name.
  WebKitApplicationInfo* info = webkit_application_info_new();
  if (const char* name = g_get_application_name()) webkit_application_info_set_name(info, name);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), backend);
}

}  // namespace

Result<bool> automation_requested(GtkBackend& backend) {
#ifdef CASEMENT_AUTOMATION
  const std::vector<std::string> command_line = backend.command_line();
  if (command_line.size() <= 1) return false;
  if (command_line.size() == 2 && command_line[1] == "--automation") return true;
  const std::string& first = command_line[1] == "--automation" ? command_line[2] : command_line[1];
  return Error{"unknown argument '" + first + "': this program takes only --automation"};
#else
  // Any other build ignores its arguments, and does not read them at start.
  static_cast<void>(backend);
  return false;
#endif
}

void allow_automation(WebKitWebContext* context, GtkBackend& backend) {
  if (webkit_web_context_is_automation_allowed(context)) return;
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &backend);
}

bool GtkBackend::automated(const WindowSpec& spec) const {
  return m_automation && spec.label == automation_label;
}

}  // namespace casement::gtk
