#include "core/bridge/exchange.hpp"

#include <memory>

#include <boost/url/parse.hpp>

#include "core/ui_thread.hpp"

namespace casement::bridge {
namespace {

// A responder whose reply becomes the transport's answer on the thread that gives it (large
// replies are encoded off the UI thread) and reaches `deliver` on the UI thread.
template <typename Answer, typename Encode>
Responder answer_on_ui(const Post& post, Encode encode, std::function<void(Answer)> deliver) {
  return Responder(
      [post, encode = std::move(encode), deliver = std::move(deliver)](CallReply reply) mutable {
        Answer answer = encode(std::move(reply));
        if (on_ui_thread()) {
          deliver(std::move(answer));
          return;
        }
        post([deliver = std::move(deliver), answer = std::move(answer)]() mutable {
          deliver(std::move(answer));
        });
      });
}

}  // namespace

void exchange_scheme_request(SchemeRequest request, const CallRoute& route,
                             SchemeResponder respond) {
  require_ui_thread();
  // The Origin is the page's address and the reader the answer names, read once here.
  const std::string* origin_header = find_header(request.headers, "Origin");
  std::string origin = origin_header ? *origin_header : std::string();
  auto call = read_scheme_request(std::move(request));
  if (!call) {
    respond(scheme_failure(call.error().message, origin.empty() ? nullptr : &origin));
    return;
  }
  auto responder = answer_on_ui<SchemeResponse>(
      route.post,
      [origin = std::move(origin)](CallReply reply) {
        return scheme_reply(std::move(reply), origin);
      },
      std::move(respond));
  route.dispatcher.dispatch(std::move(*call), route.site, std::move(responder));
}

void exchange_script_message(ScriptMessage message, const CallRoute& route,
                             MessageResponder respond) {
  require_ui_thread();
  auto call = read_script_message(message.text, std::move(message.page));
  if (!call) {
    const std::string text = "invalid IPC message: " + call.error().message;
    if (const auto id = failure_callback(message.text))
      respond(message_answer(*id, CallReply::failure(text)));
    else
      respond(ConsoleError{text});
    return;
  }
  const std::uint32_t ok = call->callback, failed = call->error;
  auto responder = answer_on_ui<MessageAnswer>(
      route.post,
      [ok, failed](CallReply reply) {
        return message_answer(reply.is_failure() ? failed : ok, std::move(reply));
      },
      std::move(respond));
  route.dispatcher.dispatch(std::move(*call), route.site, std::move(responder));
}

}  // namespace casement::bridge
