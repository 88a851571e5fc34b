#include <string>
#include <vector>

#include "gtk4/backend.hpp"

namespace casement::gtk {
namespace {

// One web view's drag of files in progress. The paths are read as soon as the drag enters (the
// target preloads them); the enter is published once they are there and the pointer's position
// is known. GTK 4.8's X11 drop emits "enter" for XDND's enter message, which carries no
// position, at (0, 0): only a motion tells where the pointer is.
struct DragState {
  GtkBackend* backend;
  WindowId id;
  bool inside = false;
  bool placed = false;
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

void reset(DragState* s) { s->inside = s->placed = s->entered = false; }

void on_value(GtkDropTarget* target, GParamSpec*, DragState* s) {
  const GValue* value = gtk_drop_target_get_value(target);
  if (!value || !s->inside || !s->placed || s->entered) return;
  s->entered = true;
  publish(s, WindowEvent::Kind::drag_enter, paths_of(value));
}

GdkDragAction on_enter(GtkDropTarget*, double, double, DragState* s) {
  reset(s);
  s->inside = true;
  return GDK_ACTION_COPY;
}

GdkDragAction on_motion(GtkDropTarget* target, double x, double y, DragState* s) {
  s->x = static_cast<std::int64_t>(x);
  s->y = static_cast<std::int64_t>(y);
  if (s->entered) {
    publish(s, WindowEvent::Kind::drag_over);
  } else if (!s->placed) {
    s->placed = true;
    on_value(target, nullptr, s);
  }
  return GDK_ACTION_COPY;
}

// A drag that went without a drop; one after the drop, if GTK reports it, says nothing more.
void on_leave(GtkDropTarget*, DragState* s) {
  if (s->entered) publish(s, WindowEvent::Kind::drag_leave);
  reset(s);
}

// WebKit never sees the drop, or it would load the dropped file.
gboolean on_drop(GtkDropTarget*, const GValue* value, double x, double y, DragState* s) {
  s->x = static_cast<std::int64_t>(x);
  s->y = static_cast<std::int64_t>(y);
  publish(s, WindowEvent::Kind::drag_drop, paths_of(value));
  reset(s);
  return TRUE;
}

// WebKit's own drop target on the view hears a drag cross into it before any target added after
// it, whatever that target takes or its own propagation phase says, and shows the page a
// "dragenter" from that alone. A watch on the view's parent hears the drag first, and takes
// WebKit's target off the view while a drag of files is over it; the next drag without files
// puts it back.
struct WebKitTarget {
  GtkWidget* view;                 // cleared when the view goes
  GtkEventController* controller;  // cleared when WebKit's target goes
  bool removed = false;            // then this holds the reference the view held
};

void on_parent_enter(GtkDropControllerMotion* watch, double, double, WebKitTarget* w) {
  GdkDrop* drop = gtk_drop_controller_motion_get_drop(watch);
  const bool files =
      drop && gdk_content_formats_contain_gtype(gdk_drop_get_formats(drop), GDK_TYPE_FILE_LIST);
  if (!w->view || !w->controller || files == w->removed) return;
  if (files) {
    g_object_ref(w->controller);
    gtk_widget_remove_controller(w->view, w->controller);
  } else {
    gtk_widget_add_controller(w->view, w->controller);
  }
  w->removed = files;
}

void free_webkit_target(gpointer data, GClosure*) {
  auto* w = static_cast<WebKitTarget*>(data);
  if (w->view)
    g_object_remove_weak_pointer(G_OBJECT(w->view), reinterpret_cast<gpointer*>(&w->view));
  if (w->controller) {
    g_object_remove_weak_pointer(G_OBJECT(w->controller),
                                 reinterpret_cast<gpointer*>(&w->controller));
    if (w->removed) g_object_unref(w->controller);
  }
  delete w;
}

GtkEventController* webkit_drop_target(GtkWidget* webview) {
  GtkEventController* found = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(webview);
  for (guint i = 0, n = g_list_model_get_n_items(controllers); i < n && !found; ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_DROP_TARGET_ASYNC(controller)) found = GTK_EVENT_CONTROLLER(controller);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return found;
}

// The view is in its window by the time it is realized.
void watch_parent(GtkWidget* webview, gpointer) {
  GtkWidget* parent = gtk_widget_get_parent(webview);
  GtkEventController* webkit = webkit_drop_target(webview);
  if (!parent || !webkit) return;
  g_signal_handlers_disconnect_by_func(webview, reinterpret_cast<gpointer>(watch_parent), nullptr);
  auto* w = new WebKitTarget{webview, webkit};
  g_object_add_weak_pointer(G_OBJECT(webview), reinterpret_cast<gpointer*>(&w->view));
  g_object_add_weak_pointer(G_OBJECT(webkit), reinterpret_cast<gpointer*>(&w->controller));
  GtkEventController* watch = gtk_drop_controller_motion_new();
  g_signal_connect_data(watch, "enter", G_CALLBACK(on_parent_enter), w, free_webkit_target,
                        GConnectFlags{});
  gtk_widget_add_controller(parent, watch);
}

}  // namespace

// Only drags that carry files are taken: the target, in the capture phase, is asked before
// WebKit's, which is off the view while they are over it, and a drag without files passes to
// WebKit as it would to any web view.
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
  g_signal_connect(webview, "realize", G_CALLBACK(watch_parent), nullptr);
}

}  // namespace casement::gtk
