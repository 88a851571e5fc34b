#include <string>

#include "backend.hpp"
#include "linux/webkit.hpp"

namespace casement::gtk {
namespace {

// A load that was given up rather than failed: replaced by another navigation, stopped by a
// policy decision (a response the view does not show, a download) or taken over by a plug-in.
bool is_cancelled(const GError* error) {
  if (error->domain == WEBKIT_NETWORK_ERROR) return error->code == WEBKIT_NETWORK_ERROR_CANCELLED;
  // The network's own word for the same: a load whose certificate failed is cancelled in turn
  // when the page for its failure is loaded before WebKit has ended it.
  if (error->domain == G_IO_ERROR) return error->code == G_IO_ERROR_CANCELLED;
  if (error->domain == WEBKIT_POLICY_ERROR)
    return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
  if (error->domain == CASEMENT_MEDIA_LOAD_ERROR)
    return error->code == CASEMENT_MEDIA_LOAD_ERROR_WILL_HANDLE;
  return error->domain == WEBKIT_DOWNLOAD_ERROR;
}

// The stable name of a failure a page can act on; empty for the others, whose message is all.
std::string failure_code(const GError* error) {
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return "connection-refused";
      case G_IO_ERROR_TIMED_OUT:
        return "timed-out";
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return "unreachable";
      default:
        return "";
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return "host-not-found";
  if (error->domain == G_TLS_ERROR) return "tls";
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return "unknown-protocol";
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return "not-found";
      default:
        return "network";
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR &&
      error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT)
    return "restricted-port";
  return "";
}

// Asks the core what to show for a failed top-page load and shows it, after the failing load
// has ended. TRUE: WebKit shows no error page of its own either way.
gboolean report_failure(WindowHandle* h, LoadFailure failure) {
  h->backend->guarded([&] {
    auto address = h->backend->events().on_load_failed(h->id, failure);
    if (!address) return;
    GtkBackend* backend = h->backend;
    const WindowId id = h->id;
    backend->post([backend, id, address = std::move(*address)] {
      if (GtkWidget* view = backend->webview(id))
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
    });
  });
  return TRUE;
}

// The web view's signals are its top frame's: a subframe's failure never reaches them.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                        WindowHandle* h) {
  if (is_cancelled(error)) return TRUE;
  return report_failure(
      h, {uri ? uri : "", error->message ? error->message : "", failure_code(error)});
}

std::string tls_reason(GTlsCertificateFlags flags) {
  if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA)
    return "The certificate is not signed by a known authority";
  if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY)
    return "The certificate does not match the site's address";
  if (flags & G_TLS_CERTIFICATE_EXPIRED) return "The certificate has expired";
  if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) return "The certificate is not valid yet";
  if (flags & G_TLS_CERTIFICATE_REVOKED) return "The certificate has been revoked";
  if (flags & G_TLS_CERTIFICATE_INSECURE) return "The certificate's algorithm is insecure";
  return "The certificate is not valid";
}

// A certificate that fails is never accepted: the load fails like any other.
gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                       WindowHandle* h) {
  return report_failure(h, {uri ? uri : "", tls_reason(flags), "tls"});
}

}  // namespace

void report_load_failures(GtkBackend& backend, WindowId id, GtkWidget* webview) {
  connect(webview, "load-failed", on_load_failed, backend, id);
  connect(webview, "load-failed-with-tls-errors", on_tls_failed, backend, id);
}

}  // namespace casement::gtk
