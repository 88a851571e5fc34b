#include <string>

#include "gtk3/backend.hpp"

namespace casement::gtk {
namespace {

// The shell has no download handler: every download stops before anything is written.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// A context whose web processes run in the sandbox where the system allows it.
GObjectPtr<WebKitWebContext> make_context(WebKitWebsiteDataManager* manager, WebSandbox& sandbox) {
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager));
  sandbox.apply(context.get());
  g_signal_connect(context.get(), "download-started", G_CALLBACK(on_download_started), nullptr);
  return context;
}

}  // namespace

WebKitWebContext* GtkBackend::web_context(const WindowSettings& settings) {
  if (settings.incognito) {
    if (!m_toolkit.ephemeral_context) {
      auto manager =
          GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
      m_toolkit.ephemeral_context = make_context(manager.get(), m_sandbox);
    }
    return m_toolkit.ephemeral_context.get();
  }
  if (!m_toolkit.persistent_context) {
    const std::string& name = m_settings.app_identifier;
    const std::string data = settings.data_directory
                                 ? settings.data_directory->string()
                                 : std::string(g_get_user_data_dir()) + "/" + name;
    const std::string cache = std::string(g_get_user_cache_dir()) + "/" + name;
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr)));
    // Site storage persists with the base directories alone; cookies need a file of their own.
    const std::string cookies = data + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    m_toolkit.persistent_context = make_context(manager.get(), m_sandbox);
  }
  return m_toolkit.persistent_context.get();
}

// The context carries the website data here.
GtkWidget* GtkBackend::new_webview(const WindowSettings&, WebKitWebContext* context,
                                   WebKitSettings* settings, WebKitUserContentManager* content,
                                   bool automation) {
  return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                 "user-content-manager", content, "is-controlled-by-automation",
                                 static_cast<gboolean>(automation), nullptr));
}

}  // namespace casement::gtk
