#include <string>
#include <vector>

#include "gtk4/backend.hpp"

namespace casement::gtk {
namespace {

// One web view's drag of files in progress. The paths are read as soon as the drag enters (the
// target preloads them); the enter is published once they are there.
struct DragState {
  GtkBackend* backend;
  WindowId id;
  bool inside = false;
  bool entered = false;
  std::int64_t x = 0, y = 0;
};

void publish(DragState* s, WindowEvent::Kind kind, std::vector<std::string> paths = {}) {
  WindowEvent event{kind, std::move(paths), s->x, s->y};
  s->backend->guarded([&] { s->backend->events().on_window_event(s->id, event); });
}

std::vector<std::string> paths_of(const GValue* value) {
  std::vector<std::string> paths;
  if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* files = static_cast<GSList*>(g_value_get_boxed(value));
  for (GSList* f = files; f; f = f->next) {
    if (char* path = g_file_get_path(G_FILE(f->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  return paths;
}

void on_value(GtkDropTarget* target, GParamSpec*, DragState* s) {
  const GValue* value = gtk_drop_target_get_value(target);
  if (!value || !s->inside || s->entered) return;
  s->entered = true;
  publish(s, WindowEvent::Kind::drag_enter, paths_of(value));
}

GdkDragAction on_enter(GtkDropTarget* target, double x, double y, DragState* s) {
  s->x = static_cast<std::int64_t>(x);
  s->y = static_cast<std::int64_t>(y);
  s->inside = true;
  s->entered = false;
  on_value(target, nullptr, s);
  return GDK_ACTION_COPY;
}

GdkDragAction on_motion(GtkDropTarget*, double x, double y, DragState* s) {
  s->x = static_cast<std::int64_t>(x);
  s->y = static_cast<std::int64_t>(y);
  if (s->entered) publish(s, WindowEvent::Kind::drag_over);
  return GDK_ACTION_COPY;
}

// A drag that went without a drop; one after the drop, if GTK reports it, says nothing more.
void on_leave(GtkDropTarget*, DragState* s) {
  if (s->entered) publish(s, WindowEvent::Kind::drag_leave);
  s->inside = s->entered = false;
}

// WebKit never sees the drop, or it would load the dropped file.
gboolean on_drop(GtkDropTarget*, const GValue* value, double x, double y, DragState* s) {
  s->x = static_cast<std::int64_t>(x);
  s->y = static_cast<std::int64_t>(y);
  publish(s, WindowEvent::Kind::drag_drop, paths_of(value));
  s->inside = s->entered = false;
  return TRUE;
}

}  // namespace

// Only drags that carry files are taken: the target, in the capture phase, is asked before
// WebKit's own, and a drag without files passes to WebKit as it would to any web view.
void take_drags(GtkWidget* webview, GtkBackend& backend, WindowId id) {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  gtk_drop_target_set_preload(target, TRUE);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  auto* state = new DragState{&backend, id};
  g_signal_connect(target, "enter", G_CALLBACK(on_enter), state);
  g_signal_connect(target, "motion", G_CALLBACK(on_motion), state);
  g_signal_connect(target, "leave", G_CALLBACK(on_leave), state);
  g_signal_connect(target, "notify::value", G_CALLBACK(on_value), state);
  g_signal_connect_data(target, "drop", G_CALLBACK(on_drop), state,
                        [](gpointer data, GClosure*) { delete static_cast<DragState*>(data); },
                        GConnectFlags{});
  gtk_widget_add_controller(webview, GTK_EVENT_CONTROLLER(target));
}

}  // namespace casement::gtk
