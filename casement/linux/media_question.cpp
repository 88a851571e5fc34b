#include <utility>

#include "backend.hpp"
#include "linux/toolkit.hpp"

namespace casement::gtk {
namespace {

// One question to the user about a page's media request. The request is answered exactly once:
// with the user's choice, or "deny" when the dialog goes without one (its window closed).
struct MediaQuestion {
  GObjectPtr<WebKitPermissionRequest> request;
  bool answered = false;

  void answer(bool allow) {
    if (std::exchange(answered, true)) return;
    allow ? webkit_permission_request_allow(request.get())
          : webkit_permission_request_deny(request.get());
  }
};

// What a media request wants, as the question names it.
const char* media_wanted(WebKitUserMediaPermissionRequest* media) {
  if (webkit_user_media_permission_is_for_display_device(media)) return "your screen";
  const bool audio = webkit_user_media_permission_is_for_audio_device(media);
  const bool video = webkit_user_media_permission_is_for_video_device(media);
  return audio && video ? "your camera and microphone" : video ? "your camera" : "your microphone";
}

void on_media_answer(GtkDialog* dialog, int response, MediaQuestion* question) {
  question->answer(response == GTK_RESPONSE_YES);
  toolkit::destroy_window(GTK_WINDOW(dialog));
}

void on_media_dialog_gone(GtkWidget*, MediaQuestion* question) { question->answer(false); }

// Camera, microphone and screen: the user decides in a small modal question over the window; a
// question dismissed, or gone with its window, denies.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  const char* what = media_wanted(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
  const char* uri = webkit_web_view_get_uri(view);
  GtkWidget* dialog = gtk_message_dialog_new(
      toolkit::window_of(GTK_WIDGET(view)),
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_YES_NO, "Allow this page to use %s?", what);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", uri ? uri : "");
  auto* question = new MediaQuestion{GObjectPtr<WebKitPermissionRequest>::retain(request)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_media_answer), question);
  // The last handler of the dialog frees the question, and with it the request.
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(on_media_dialog_gone), question,
      [](gpointer q, GClosure*) { delete static_cast<MediaQuestion*>(q); }, GConnectFlags{});
  toolkit::show_dialog(GTK_WINDOW(dialog));
  return TRUE;
}

}  // namespace

void ask_about_media(GtkWidget* webview) {
  g_signal_connect(webview, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace casement::gtk
