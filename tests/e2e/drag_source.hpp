#pragma once

#include <string>

#include "driver.hpp"
#include "harness.hpp"

namespace e2e {

// A window of this program's own that offers a file to drag, from a box filling it.
class DragSource {
 public:
  explicit DragSource(const std::string& file) {
    on_ui([&] {
      m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_title(GTK_WINDOW(m_window), "Drag source");
      gtk_window_set_default_size(GTK_WINDOW(m_window), 120, 120);
      gtk_window_move(GTK_WINDOW(m_window), 20, 20);
      m_box = gtk_event_box_new();
      gtk_container_add(GTK_CONTAINER(m_window), m_box);
      GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
      gtk_drag_source_set(m_box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
      m_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
      using DataGet = void (*)(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint, guint, char*);
      DataGet data_get = [](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                            char* uri) {
        char* uris[] = {uri, nullptr};
        gtk_selection_data_set_uris(data, uris);
      };
      g_signal_connect(m_box, "drag-data-get", G_CALLBACK(data_get), m_uri);
    });
  }
  ~DragSource() {
    try {
      on_ui([this] { gtk_widget_destroy(m_window); });
      g_free(m_uri);
    } catch (const std::exception&) {
      // The UI thread is stuck; the suite has failed already.
    }
  }
  // Shows the window and waits until the window manager has mapped it.
  bool show() {
    SignalCount mapped(m_window, "map-event");
    on_ui([this] { gtk_widget_show_all(m_window); });
    return mapped.wait(1);
  }
  GtkWidget* box() const { return m_box; }  // UI thread only

 private:
  GtkWidget* m_window = nullptr;
  GtkWidget* m_box = nullptr;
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
