#pragma once

namespace casement::gtk {

// Mends the two parts of the desktop session that WebKit's sandbox for web processes takes as
// given, before GTK starts and before any web process, in this process's environment, which the
// helper processes inherit:
// - a runtime folder: where the session names none (XDG_RUNTIME_DIR), a private folder of the
//   user's in the temporary folder is named instead;
// - a session bus that exists: an address (DBUS_SESSION_BUS_ADDRESS) whose bus is gone is
//   forgotten, said in one line on standard error, so that D-Bus finds a bus as it does where
//   none is named.
// UI thread only, before any other thread reads the environment.
void prepare_session_environment();

// Where the accessibility bus that the session names is gone (another program, started without a
// runtime folder, has left it behind with its socket in a cache folder since removed), names to
// WebKit in its place a socket that nobody listens on, in a private folder of the user's: WebKit,
// which binds the folder of the bus's socket into the sandbox of its proxy of the bus, stops the
// program where that folder is missing. Screen readers cannot reach such a bus either; GTK's
// accessibility bridge says so where it runs. For the first sandboxed web context, after GTK has
// started. UI thread only.
void avoid_gone_accessibility_bus();

}  // namespace casement::gtk
