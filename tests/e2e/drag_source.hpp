#pragma once

#include <string>

#include "driver.hpp"
#include "harness.hpp"

namespace e2e {

// A window of this program's own that offers a file to drag, as text/uri-list, from a box
// filling it.
class DragSource {
 public:
  explicit DragSource(const std::string& file) {
    on_ui([&] {
      m_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
#if GTK_MAJOR_VERSION >= 4
      m_window = gtk_window_new();
      gtk_window_set_title(GTK_WINDOW(m_window), "Drag source");
      gtk_window_set_default_size(GTK_WINDOW(m_window), 120, 120);
      m_box = gtk_label_new("drag");
      gtk_window_set_child(GTK_WINDOW(m_window), m_box);
      GtkDragSource* source = gtk_drag_source_new();
      gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
      const std::string list = std::string(m_uri) + "\r\n";
      GBytes* bytes = g_bytes_new(list.data(), list.size());
      GdkContentProvider* content = gdk_content_provider_new_for_bytes("text/uri-list", bytes);
      gtk_drag_source_set_content(source, content);
      g_object_unref(content);
      g_bytes_unref(bytes);
      gtk_widget_add_controller(m_box, GTK_EVENT_CONTROLLER(source));
      m_emitter = source;
#else
      m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_title(GTK_WINDOW(m_window), "Drag source");
      gtk_window_set_default_size(GTK_WINDOW(m_window), 120, 120);
      gtk_window_move(GTK_WINDOW(m_window), 20, 20);
      m_box = gtk_event_box_new();
      gtk_container_add(GTK_CONTAINER(m_window), m_box);
      GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
      gtk_drag_source_set(m_box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
      using DataGet = void (*)(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint, guint, char*);
      DataGet data_get = [](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                            char* uri) {
        char* uris[] = {uri, nullptr};
        gtk_selection_data_set_uris(data, uris);
      };
      g_signal_connect(m_box, "drag-data-get", G_CALLBACK(data_get), m_uri);
      m_emitter = m_box;
#endif
    });
  }
  ~DragSource() {
    try {
#if GTK_MAJOR_VERSION >= 4
      on_ui([this] { gtk_window_destroy(GTK_WINDOW(m_window)); });
#else
      on_ui([this] { gtk_widget_destroy(m_window); });
#endif
      g_free(m_uri);
    } catch (const std::exception&) {
      // The UI thread is stuck; the suite has failed already.
    }
  }
  // Shows the window in the screen's top-left corner, away from the window under test, and waits
  // until the X server has mapped it there.
  bool show() {
#if GTK_MAJOR_VERSION >= 4
    GdkSurface* surface = on_ui([this] {
      gtk_widget_realize(m_window);
      return gtk_native_get_surface(GTK_NATIVE(m_window));
    });
    on_ui([this] { gtk_window_present(GTK_WINDOW(m_window)); });
    if (!wait_on_signal(surface, "notify::mapped",
                        [surface] { return gdk_surface_get_mapped(surface) != FALSE; }))
      return false;
    // Placed by the window manager as it mapped it; moved once it is there.
    on_ui([this] { move_window(GTK_WINDOW(m_window), 20, 20); });
    return wait_until([this] {
      const auto [x, y] = on_ui([this] { return screen_origin(m_window); });
      return x < 100 && y < 100;
    });
#else
    SignalCount mapped(m_window, "map-event");
    on_ui([this] { gtk_widget_show_all(m_window); });
    return mapped.wait(1);
#endif
  }
  GtkWidget* box() const { return m_box; }  // UI thread only
  // What emits "drag-begin" when a drag starts from the box: the box in GTK 3, its drag source
  // controller in GTK 4.
  gpointer drag_emitter() const { return m_emitter; }

 private:
  GtkWidget* m_window = nullptr;
  GtkWidget* m_box = nullptr;
  gpointer m_emitter = nullptr;
  char* m_uri = nullptr;
};

// Button 1 of the pointer, pressed and released through the X server; released at the end in
// any case, since a drag left under way would hold the pointer and keyboard from the tests after.
struct HeldButton {
  XSession& x;
  bool down = false;
  void press(bool pressed) {
    x.button(1, pressed);
    down = pressed;
  }
  ~HeldButton() {
    if (down) x.button(1, false);
  }
};

}  // namespace e2e
