#include <string>

#include "gtk4/backend.hpp"

namespace casement::gtk {
namespace {

// The shell has no download handler: every download stops before anything is written.
void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

GObjectPtr<WebKitNetworkSession> take_downloads(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
  return GObjectPtr<WebKitNetworkSession>::adopt(session);
}

}  // namespace

WebKitWebContext* GtkBackend::web_context(const WindowSettings&) {
  if (!m_toolkit.context) {
    m_toolkit.context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    m_sandbox.apply(m_toolkit.context.get());
  }
  return m_toolkit.context.get();
}

// The website data lives in the network session: persistent below the application's data and
// cache folders, or kept in memory for an incognito window.
GtkWidget* GtkBackend::new_webview(const WindowSettings& window, WebKitWebContext* context,
                                   WebKitSettings* settings, WebKitUserContentManager* content,
                                   bool automation) {
  GObjectPtr<WebKitNetworkSession>& session =
      window.incognito ? m_toolkit.ephemeral_session : m_toolkit.persistent_session;
  if (!session && window.incognito) {
    session = take_downloads(webkit_network_session_new_ephemeral());
  } else if (!session) {
    const std::string& name = m_settings.app_identifier;
    const std::string data = window.data_directory
                                 ? window.data_directory->string()
                                 : std::string(g_get_user_data_dir()) + "/" + name;
    const std::string cache = std::string(g_get_user_cache_dir()) + "/" + name;
    session = take_downloads(webkit_network_session_new(data.c_str(), cache.c_str()));
    // Site storage persists with the folders alone; cookies need a file of their own.
    const std::string cookies = data + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_network_session_get_cookie_manager(session.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session",
                                 session.get(), "settings", settings, "user-content-manager",
                                 content, "is-controlled-by-automation",
                                 static_cast<gboolean>(automation), nullptr));
}

}  // namespace casement::gtk
