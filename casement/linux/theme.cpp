/*
 * Reduces two GTK settings to one dark flag and, when either changes, works it out afresh for a
 * callback.
 */
#include "linux/theme.hpp"

#include <gtk/gtk.h>

#include <string>

namespace casement::gtk {
namespace {

struct ThemeWatch {
  void (*changed)(bool, void*);
  void* data;
};

void on_setting(GtkSettings*, GParamSpec*, ThemeWatch* watch) {
  watch->changed(prefers_dark(), watch->data);
}

}  // namespace

bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme,
               nullptr);
  const std::string name = theme ? theme : "";
  g_free(theme);
  // Only the ending of the name counts: "Adwaita-dark" is dark even with the flag off, "Darkish"
  // is not.
  return dark || name.ends_with("-dark") || name.ends_with(":dark");
}

void watch_theme(void (*changed)(bool dark, void* data), void* data) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // One watch for the program's life, as the settings object's.
  auto* watch = new ThemeWatch{changed, data};
  // Both connections share one watch, so a switch that changes both settings calls back twice,
  // perhaps with the same value.
  for (const char* property :
       {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"})
    g_signal_connect(settings, property, G_CALLBACK(on_setting), watch);
}

}  // namespace casement::gtk
