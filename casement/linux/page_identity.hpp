#pragma once

#include "linux/webkit.hpp"

#include <functional>
#include <string>
#include <string_view>

#include "core/bridge/exchange.hpp"

// Which page of a web view posted a script message. WebKit does not say, and the view's address
// names the next page as soon as a navigation starts, while the old page still runs and posts.
// So each page's own channel script puts a token made for that page load before every message,
// and the token and address of the page shown are read from the page itself when a message
// names a token other than the one known; none is known once a load commits, so a page that
// never posts is never read. A message's page is the address that goes with its token; when its
// token is not that of the page shown, its page is left empty and its calls are judged remote.
// (Its answer needs no such care: WebKit hands it to the page that posted the message.)
namespace casement::gtk {

// Follows the page loads of `webview`; the messages given to identify_message() reach `deliver`
// in the order they arrived, each with its page and its responder. UI thread.
void follow_pages(WebKitWebView* webview,
                  std::function<void(bridge::ScriptMessage, bridge::MessageResponder)> deliver);

// Takes over one text posted to the view's message handler, token first, in UTF-8, and takes
// what answers it.
void identify_message(WebKitWebView* webview, GBytes* posted, bridge::MessageResponder respond);

}  // namespace casement::gtk
