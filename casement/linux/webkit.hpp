#pragma once

// WebKitGTK's API as the chosen backend has it: 6.0 beside GTK 4, 4.1 beside GTK 3. What
// includes this calls only what the two name and type alike.
#ifdef CASEMENT_BACKEND_GTK4
#include <webkit/webkit.h>
// The preliminary failure of a load that WebKit starts again as a media load.
#define CASEMENT_MEDIA_LOAD_ERROR WEBKIT_MEDIA_ERROR
#define CASEMENT_MEDIA_LOAD_ERROR_WILL_HANDLE WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD
#else
#include <webkit2/webkit2.h>
#define CASEMENT_MEDIA_LOAD_ERROR WEBKIT_PLUGIN_ERROR
#define CASEMENT_MEDIA_LOAD_ERROR_WILL_HANDLE WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD
#endif
