#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/url/url.hpp>

#include "casement/result.hpp"

namespace casement {

/// A path inside the built-in page files ("index.html").
struct AppPath {
  std::string path;  ///< relative to the root of the built-in files
  /// The same path, text for text.
  bool operator==(const AppPath&) const = default;
};

/// What a window shows first: a built-in page, or an absolute (or custom-protocol) address.
using WindowUrl = std::variant<AppPath, boost::urls::url>;

/// Reads a window address: text that starts with a scheme ("https:", "casement:") must be an
/// absolute URL; any other text is a path inside the built-in page files.
Result<WindowUrl> parse_window_url(std::string_view text);

/// A position in logical pixels (device pixels divided by the scale factor).
struct LogicalPosition {
  double x = 0;  ///< rightwards
  double y = 0;  ///< downwards
};

/// A colour, one byte a channel; `a` 0 is fully transparent.
struct Rgba {
  /// Red, green, blue and alpha.
  ///@{
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  ///@}
};

/// A margin kept free around a window that must not overflow its display.
struct OverflowMargin {
  std::uint32_t width = 0;   ///< kept free left and right, together
  std::uint32_t height = 0;  ///< kept free above and below, together
};
/// Whether a window is kept within its display (true), or within it less a margin.
using PreventOverflow = std::variant<bool, OverflowMargin>;

/// A window's colour scheme.
enum class Theme {
  light,  ///< dark text on light backgrounds
  dark    ///< light text on dark backgrounds
};
/// How the title bar is drawn, where the platform lets the content run under it.
enum class TitleBarStyle {
  visible,      ///< the platform's own title bar
  transparent,  ///< the bar without its background
  overlay       ///< the content under the bar
};
/// What a hidden window's page may still do.
enum class BackgroundThrottling {
  disabled,  ///< run as when shown
  suspend,   ///< stop
  throttle   ///< run timers seldom
};
/// How the web view draws its scroll bars.
enum class ScrollBarStyle {
  default_style,  ///< the platform's own
  fluent_overlay  ///< thin bars over the content
};

/// Visual effects behind a window's content (blur, vibrancy); none are used by default.
struct WindowEffects {
  std::vector<std::string> effects;  ///< effect names, in the order they apply
  std::optional<std::string> state;  ///< when they show, in the platform's terms
  std::optional<double> radius;      ///< their radius, in logical pixels
  std::optional<Rgba> color;         ///< tint
};

/// One window definition. Member defaults are the values of a definition that leaves a key out.
/// Lengths are logical pixels. Each member is the configuration key of the same name in
/// camel case (`user_agent` is "userAgent"). Those marked "unused on Linux" are read from the
/// configuration, so that a definition written for other platforms reads whole, but the GTK
/// backend does nothing with them.
struct WindowEntry {
  std::string label = "main";  ///< names the window to listeners, grants and commands; unique
  bool create = true;          ///< false: the definition opens no window at start
  WindowUrl url = AppPath{"index.html"};  ///< the first page
  std::optional<std::string> user_agent;  ///< replaces the web view's own
  bool drag_drop_enabled = true;          ///< drops go to the window's drag events, not to WebKit
  bool center = false;               ///< in the middle of the primary display; wins over x and y
  std::optional<double> x;           ///< with y, where the window goes; either alone is ignored
  std::optional<double> y;           ///< as x
  double width = 800;                ///< the client area's
  double height = 600;               ///< the client area's
  std::optional<double> min_width;   ///< the client area's least width; height stays free
  std::optional<double> min_height;  ///< the client area's least height; width stays free
  std::optional<double> max_width;   ///< the client area's greatest width; height stays free
  std::optional<double> max_height;  ///< the client area's greatest height; width stays free
  std::optional<PreventOverflow> prevent_overflow;  ///< keep within the display; unused on Linux
  bool resizable = true;                            ///< the user may resize it
  bool maximizable = true;                          ///< the user may maximise it
  bool minimizable = true;                          ///< the user may minimise it
  bool closable = true;                             ///< the user may close it
  std::string title = "Casement App";      ///< the title bar's; the page's own title leaves it
  bool fullscreen = false;                 ///< start full screen
  bool focus = true;                       ///< take the focus when shown
  bool focusable = true;                   ///< false: the window never takes the keyboard focus
  bool transparent = false;                ///< see-through background; unused on Linux
  bool maximized = false;                  ///< start maximised
  bool visible = true;                     ///< false: made hidden, to be shown by a command
  bool decorations = true;                 ///< the system's title bar and border
  bool always_on_bottom = false;           ///< kept below other windows
  bool always_on_top = false;              ///< kept above other windows
  bool visible_on_all_workspaces = false;  ///< on every workspace; unused on Linux
  bool content_protected = false;          ///< kept out of screen captures; unused on Linux
  bool skip_taskbar = false;               ///< left out of the task bar and the window switcher
  /// A window class name of its own; unused on Linux, where windows are named after the
  /// application identifier.
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;  ///< none follows the desktop; unused on Linux
  TitleBarStyle title_bar_style = TitleBarStyle::visible;  ///< unused on Linux
  std::optional<LogicalPosition> traffic_light_position;   ///< window buttons; unused on Linux
  bool hidden_title = false;                               ///< no title text; unused on Linux
  bool accept_first_mouse = false;                     ///< a first click also acts; unused on Linux
  std::optional<std::string> tabbing_identifier;       ///< window tab grouping; unused on Linux
  std::optional<std::string> additional_browser_args;  ///< web engine flags; unused on Linux
  bool shadow = true;                                  ///< window shadow; unused on Linux
  std::optional<WindowEffects> window_effects;         ///< unused on Linux
  bool incognito = false;                     ///< keep no cookies or site data past the run
  std::optional<std::string> parent;          ///< the owner window's label; unused on Linux
  std::optional<boost::urls::url> proxy_url;  ///< a proxy for the web view; unused on Linux
  bool zoom_hotkeys_enabled = false;          ///< zoom keys zoom the page; unused on Linux
  bool browser_extensions_enabled = false;    ///< unused on Linux
  bool use_https_scheme = false;              ///< built-in pages under https; unused on Linux
  std::optional<bool> devtools;               ///< the web inspector; unused on Linux
  std::optional<Rgba> background_color;       ///< shown before the page paints; unused on Linux
  std::optional<BackgroundThrottling> background_throttling;  ///< unused on Linux
  bool javascript_disabled = false;  ///< pages run no scripts, so the bridge cannot be called
  bool allow_link_preview = true;    ///< unused on Linux
  bool disable_input_accessory_view = false;  ///< unused on Linux
  /// Where web views keep cookies and site data, in place of the per-user data folder named
  /// after the application identifier. The windows that keep data share one store, so the
  /// first of them to open decides.
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;  ///< unused on Linux
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;    ///< unused on Linux
  std::optional<std::string> activity_name;                           ///< unused on Linux
  std::optional<std::string> created_by_activity_name;                ///< unused on Linux
  std::optional<std::string> requested_by_scene_identifier;           ///< unused on Linux
  bool general_autofill_enabled = true;                               ///< unused on Linux
  /// A built-in page ("/offline.html") shown when the window's page fails to load, given the
  /// failed address and the reason; none shows nothing.
  std::optional<std::string> load_failed_page;
};

}  // namespace casement
