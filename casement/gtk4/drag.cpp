#include <string>
#include <vector>

#include "gtk4/backend.hpp"
#include "gtk4/controllers.hpp"

namespace casement::gtk {
namespace {

// One web view's drag in progress. The paths are read as soon as the drag enters; the enter is
// published once they are there and the pointer's position is known. GTK 4.8's X11 drop emits
// "drag-enter" for XDND's enter message, which carries no position, at (0, 0): only a motion
// tells where the pointer is.
struct DragState {
  GtkBackend* backend;
  WindowId id;
  GdkDrop* drop = nullptr;  // the drag in progress, held while it lasts
  bool read = false;        // the paths are in
  bool placed = false;
  bool entered = false;
  bool dropping = false;                      // dropped, finished once the paths are in
  GCancellable* reads = g_cancellable_new();  // cancelled when the view goes
  std::vector<std::string> paths{};
  std::int64_t x = 0, y = 0;
};

void publish(DragState* s, WindowEvent::Kind kind, std::vector<std::string> paths = {}) {
  WindowEvent event{kind, std::move(paths), s->x, s->y};
  s->backend->guarded([&] { s->backend->events().on_window_event(s->id, event); });
}

std::vector<std::string> paths_of(const GValue* value) {
  std::vector<std::string> paths{};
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

void reset(DragState* s) {
  g_clear_object(&s->drop);
  s->read = s->placed = s->entered = s->dropping = false;
  s->paths.clear();
}

// Publishes whatever the drag is ready for: the enter once it has its paths and position, the
// drop once it has its paths.
void advance(DragState* s) {
  if (!s->drop || !s->read) return;
  if (s->dropping) {
    publish(s, WindowEvent::Kind::drag_drop, s->paths);
    gdk_drop_finish(s->drop, GDK_ACTION_COPY);
    reset(s);
  } else if (s->placed && !s->entered) {
    s->entered = true;
    publish(s, WindowEvent::Kind::drag_enter, s->paths);
  }
}

// The drag the read was for may have gone, or been followed by another, when it comes back; a
// cancelled read's state is gone.
void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* s = static_cast<DragState*>(data);
  GError* error = nullptr;
  const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, &error);
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && s->drop == GDK_DROP(source) &&
      !s->read) {
    s->paths = paths_of(value);
    s->read = true;
    advance(s);
  }
  g_clear_error(&error);
  g_object_unref(source);
}

// A drag without files has no paths to wait for.
void read_paths(GdkDrop* drop, DragState* s) {
  if (gdk_content_formats_contain_gtype(gdk_drop_get_formats(drop), GDK_TYPE_FILE_LIST)) {
    gdk_drop_read_value_async(GDK_DROP(g_object_ref(drop)), GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT,
                              s->reads, on_read, s);
  } else {
    s->read = true;
  }
}

// Every drag is taken, whatever it carries.
gboolean on_accept(GtkDropTargetAsync*, GdkDrop*, DragState*) { return TRUE; }

GdkDragAction on_enter(GtkDropTargetAsync*, GdkDrop* drop, double, double, DragState* s) {
  reset(s);
  s->drop = GDK_DROP(g_object_ref(drop));
  read_paths(drop, s);
  return GDK_ACTION_COPY;
}

GdkDragAction on_motion(GtkDropTargetAsync*, GdkDrop*, double x, double y, DragState* s) {
  s->x = static_cast<std::int64_t>(x);
  s->y = static_cast<std::int64_t>(y);
  if (s->entered) {
    publish(s, WindowEvent::Kind::drag_over);
  } else {
    s->placed = true;
    advance(s);
  }
  return GDK_ACTION_COPY;
}

// A drag that went without a drop; one after the drop, which GTK reports, says nothing more.
void on_leave(GtkDropTargetAsync*, GdkDrop*, DragState* s) {
  if (s->dropping) return;
  if (s->entered) publish(s, WindowEvent::Kind::drag_leave);
  reset(s);
}

// WebKit never sees the drop, or it would load the dropped file.
gboolean on_drop(GtkDropTargetAsync*, GdkDrop* drop, double x, double y, DragState* s) {
  s->x = static_cast<std::int64_t>(x);
  s->y = static_cast<std::int64_t>(y);
  if (s->drop != drop) {
    // A drop with no enter before it.
    reset(s);
    s->drop = GDK_DROP(g_object_ref(drop));
    read_paths(drop, s);
  }
  s->dropping = true;
  advance(s);
  return TRUE;
}

void free_state(gpointer data, GClosure*) {
  auto* s = static_cast<DragState*>(data);
  g_cancellable_cancel(s->reads);
  g_object_unref(s->reads);
  reset(s);
  delete s;
}

GtkEventController* webkit_drop_target(GtkWidget* webview) {
  const auto targets = controllers_of(webview, GTK_TYPE_DROP_TARGET_ASYNC);
  return targets.empty() ? nullptr : targets.front();
}

}  // namespace

// WebKit's own drop target on the view hears a drag cross into it whatever another target takes
// or its propagation phase says, and shows the page a "dragenter" from that alone: it comes off
// the view for good, kept alive with the view for WebKit, which still knows it. What is left is
// one target that takes every drag.
void take_drags(GtkWidget* webview, GtkBackend& backend, WindowId id) {
  if (GtkEventController* webkit = webkit_drop_target(webview)) {
    g_object_set_data_full(G_OBJECT(webview), "casement-webkit-drop-target", g_object_ref(webkit),
                           g_object_unref);
    gtk_widget_remove_controller(webview, webkit);
  } else {
    g_warning("the web view has no drop target of its own to take off: drags may reach the page");
  }
  GtkDropTargetAsync* target = gtk_drop_target_async_new(nullptr, GDK_ACTION_COPY);
  auto* state = new DragState{&backend, id};
  g_signal_connect(target, "accept", G_CALLBACK(on_accept), state);
  g_signal_connect(target, "drag-enter", G_CALLBACK(on_enter), state);
  g_signal_connect(target, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(target, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect_data(target, "drop", G_CALLBACK(on_drop), state, free_state, GConnectFlags{});
  gtk_widget_add_controller(webview, GTK_EVENT_CONTROLLER(target));
}

}  // namespace casement::gtk
