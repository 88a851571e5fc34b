#pragma once

// The desktop's light or dark preference, as GTK's settings tell it; the same settings in
// either toolkit.
namespace casement::gtk {

// Whether the desktop prefers dark windows. UI thread, after GTK has started.
bool prefers_dark();

// Calls `changed(dark, data)` whenever the preference may have changed. UI thread, after GTK has
// started; `data` lives as long as the program.
void watch_theme(void (*changed)(bool dark, void* data), void* data);

}  // namespace casement::gtk
