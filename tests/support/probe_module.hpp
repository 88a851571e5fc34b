#pragma once

// How a probe starts inside the real program it observes. GTK 3 loads it as a module named by
// GTK_MODULES and calls its gtk_module_init; GTK 4 loads no modules, so there it is preloaded
// (LD_PRELOAD) and starts from a constructor, before the program's main. Either way it takes its
// variable out of the environment first, so that the program's helper processes do not load it
// too, and then calls start_probe(), which the probe defines. Included by the probe's one source
// file: the entry points are defined here, not inline, so that they are emitted though nothing
// in the probe calls them. Under GTK 4, start_probe() may run before the dynamic initialisers of
// the probe's own file: its globals are constant-initialised.
#include "find_widget.hpp"

void start_probe();

#if GTK_MAJOR_VERSION >= 4
[[gnu::constructor]] static void preloaded_probe() {
  g_unsetenv("LD_PRELOAD");
  start_probe();
}
#else
extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  g_unsetenv("GTK_MODULES");
  start_probe();
}
#endif

// Calls `hook` whenever any widget is mapped, whoever made it.
inline void on_every_map(GSignalEmissionHook hook) {
  // The signal exists once the widget class is made; no widget has been made yet.
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, hook, nullptr, nullptr);
}
