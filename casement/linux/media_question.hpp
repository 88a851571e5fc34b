#pragma once

#include <utility>

#include "linux/gobject_ptr.hpp"
#include "linux/webkit.hpp"

namespace casement::gtk {

// One question to the user about a page's media request. The request is answered exactly once:
// with the user's choice, or "deny" when the dialog goes without one (its window closed).
struct MediaQuestion {
  GObjectPtr<WebKitPermissionRequest> request;
  bool answered = false;

  void answer(bool allow) {
    if (std::exchange(answered, true)) return;
    allow ? webkit_permission_request_allow(request.get())
          : webkit_permission_request_deny(request.get());
  }
};

// What a media request wants, as the question names it.
inline const char* media_wanted(WebKitUserMediaPermissionRequest* media) {
  if (webkit_user_media_permission_is_for_display_device(media)) return "your screen";
  const bool audio = webkit_user_media_permission_is_for_audio_device(media);
  const bool video = webkit_user_media_permission_is_for_video_device(media);
  return audio && video ? "your camera and microphone" : video ? "your camera" : "your microphone";
}

}  // namespace casement::gtk
