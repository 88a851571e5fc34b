#pragma once

#include <functional>
#include <string>

#include "core/bridge/dispatcher.hpp"
#include "core/bridge/transport.hpp"
#include "core/scheme.hpp"

// Each transport's whole exchange: a request or message in, as plain data; the call it carries
// to the dispatcher; its one answer out, as plain data, delivered on the UI thread. The backend
// only converts the web view's objects to this data and back.
namespace casement::bridge {

// Runs a task on the UI thread, later. Any thread.
using Post = std::function<void(std::function<void()>)>;

// Hands an answer to the page that posted a message, if that page is still shown. UI thread.
using MessageResponder = std::function<void(MessageAnswer)>;

// Where the calls of one web view go.
struct CallRoute {
  Dispatcher& dispatcher;
  CallSite site;
  Post post;
};

// One request to the bridge's scheme: a malformed one is answered with status 500 at once; the
// call of a well-formed one goes to the dispatcher, and its reply, given on any thread, reaches
// `respond` on the UI thread. UI thread.
void exchange_scheme_request(SchemeRequest request, const CallRoute& route,
                             SchemeResponder respond);

// One script message: its call goes to the dispatcher and the reply, given on any thread, reaches
// `respond` on the UI thread as the answer for the chosen callback. A message that does not parse
// is answered through its failure callback when it names one, else reported on the page's
// console. UI thread.
void exchange_script_message(ScriptMessage message, const CallRoute& route,
                             MessageResponder respond);

}  // namespace casement::bridge
