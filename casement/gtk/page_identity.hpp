#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/bridge/transport.hpp"

// Which page of a web view posted a script message. WebKit does not say, and the view's address
// names the next page as soon as a navigation starts, while the old page still runs and posts.
// So each page's own channel script puts a token made for that page load before every message,
// and the token and address of the page shown are read from the page itself whenever a load
// commits, or a message names a token other than the one known. A message's page is the address
// that goes with its token; when its token is not that of the page shown, its page is left
// empty and its calls are judged remote. Its answers go to the global named after its token,
// which only the page load that posted it has.
namespace casement::gtk {

// Follows the page loads of `webview`; the messages given to identify_message() reach `deliver`
// in the order they arrived, each with its page. UI thread.
void follow_pages(WebKitWebView* webview, std::function<void(bridge::ScriptMessage)> deliver);

// Takes one text posted to the view's message handler, token first.
void identify_message(WebKitWebView* webview, std::string_view posted);

}  // namespace casement::gtk
