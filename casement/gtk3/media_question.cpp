/*
 * Puts a modal yes/no question to the user when a page asks for a media permission. The handler
 * shows the dialog and returns at once; the answer arrives later through the dialog's signals,
 * which share one MediaQuestion on the heap.
 */
#include "gtk3/backend.hpp"
#include "linux/media_question.hpp"

namespace casement::gtk {
namespace {

void on_media_answer(GtkDialog* dialog, gint response, MediaQuestion* question) {
  question->answer(response == GTK_RESPONSE_YES);
  // Destroying the dialog emits "destroy", so answer(false) follows on the same question even
  // after a Yes: the first answer has to be the one that counts.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_media_dialog_gone(GtkWidget*, MediaQuestion* question) { question->answer(false); }

// Camera, microphone and screen: the user decides; a dismissed question denies.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // FALSE leaves other kinds of request to WebKit's default handling.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  const char* what = media_wanted(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
  const char* uri = webkit_web_view_get_uri(view);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_YES_NO, "Allow this page to use %s?", what);
  // The address goes in as an argument, since a percent sign in it would otherwise be read as a
  // format.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", uri ? uri : "");
  // The question holds its own reference because the request is answered after this handler has
  // returned.
  auto* question = new MediaQuestion{GObjectPtr<WebKitPermissionRequest>::retain(request)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_media_answer), question);
  // The last handler of the dialog frees the question, and with it the request.
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(on_media_dialog_gone), question,
      [](gpointer q, GClosure*) { delete static_cast<MediaQuestion*>(q); }, GConnectFlags{});
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace

void ask_about_media(GtkWidget* webview) {
  g_signal_connect(webview, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace casement::gtk
