#include <string>
#include <vector>

#include "gtk3/backend.hpp"

namespace casement::gtk {
namespace {

// One web view's drag in progress. Paths arrive asynchronously, after the first motion and
// again on the drop.
struct DragState {
  GtkBackend* backend;
  WindowId id;
  bool inside = false;
  bool entered = false;
  bool dropping = false;
  std::int64_t x = 0, y = 0;
  guint pending_leave = 0;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  return false;
}

void publish(DragState* s, WindowEvent::Kind kind, std::vector<std::string> paths = {}) {
  WindowEvent event{kind, std::move(paths), s->x, s->y};
  s->backend->guarded([&] { s->backend->events().on_window_event(s->id, event); });
}

void reset(DragState* s) { s->inside = s->entered = s->dropping = false; }

// Asks for the dragged files; the answer comes through "drag-data-received".
void request_paths(GtkWidget* view, GdkDragContext* context, guint time, DragState* s) {
  if (offers_files(context)) {
    gtk_drag_get_data(view, context, uri_list(), time);
  } else if (s->dropping) {
    publish(s, WindowEvent::Kind::drag_drop);
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset(s);
  } else {
    s->entered = true;
    publish(s, WindowEvent::Kind::drag_enter);
  }
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                   DragState* s) {
  s->x = x;
  s->y = y;
  if (s->pending_leave) {
    // The pointer left and came back before the leave was published: one drag goes on.
    g_source_remove(s->pending_leave);
    s->pending_leave = 0;
  }
  if (!s->inside) {
    s->inside = true;
    request_paths(view, context, time, s);
  } else if (s->entered) {
    publish(s, WindowEvent::Kind::drag_over);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK reports a leave right before every drop, so a leave is published only once it is
// clear that no drop follows.
gboolean publish_leave(gpointer data) {
  auto* s = static_cast<DragState*>(data);
  s->pending_leave = 0;
  if (!s->dropping) {
    if (s->entered) publish(s, WindowEvent::Kind::drag_leave);
    reset(s);
  }
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* view, GdkDragContext*, guint, DragState* s) {
  g_signal_stop_emission_by_name(view, "drag-leave");
  if (!s->pending_leave) s->pending_leave = g_idle_add(publish_leave, s);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                 DragState* s) {
  s->x = x;
  s->y = y;
  s->dropping = true;
  request_paths(view, context, time, s);
  return TRUE;
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
             guint time, DragState* s) {
  // WebKit must not see the data either, or it would load the dropped file.
  g_signal_stop_emission_by_name(view, "drag-data-received");
  auto paths = paths_of(data);
  if (s->dropping) {
    publish(s, WindowEvent::Kind::drag_drop, std::move(paths));
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset(s);
  } else if (s->inside && !s->entered) {
    s->entered = true;
    publish(s, WindowEvent::Kind::drag_enter, std::move(paths));
  }
}

void free_state(gpointer data, GClosure*) {
  auto* s = static_cast<DragState*>(data);
  if (s->pending_leave) g_source_remove(s->pending_leave);
  delete s;
}

}  // namespace

void take_drags(GtkWidget* webview, GtkBackend& backend, WindowId id) {
  auto* state = new DragState{&backend, id};
  // Connected before WebKit's class handlers run; returning TRUE ends the emission there.
  g_signal_connect(webview, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(webview, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(webview, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect_data(webview, "drag-data-received", G_CALLBACK(on_data), state, free_state,
                        GConnectFlags{});
}

}  // namespace casement::gtk
