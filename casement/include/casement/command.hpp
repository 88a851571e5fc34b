#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/url/url.hpp>

#include "casement/access.hpp"

namespace casement {

/// The arguments of a call: a JSON value, or raw bytes for commands that take bytes.
using CallBody = std::variant<boost::json::value, std::vector<std::uint8_t>>;

/// A call as the dispatcher holds it.
struct CommandCall {
  std::string command;                         ///< "greet", "plugin:opener|open_url"
  std::uint32_t callback = 0;                  ///< the page's id for the success answer
  std::uint32_t error = 0;                     ///< the page's id for the failure answer
  CallBody body = boost::json::object();       ///< the arguments
  std::map<std::string, std::string> headers;  ///< the request's headers, less the bridge's own
  boost::urls::url page;                       ///< the calling page's address (its origin)
  std::string invoke_key;                      ///< the run's invoke key as the page presented it
};

/// The single answer to a call: success with JSON text or bytes, or failure with a JSON value.
struct CallReply {
  /// A success answered with JSON.
  struct Json {
    std::string text;  ///< the value, already serialised
  };
  /// A success answered with raw bytes.
  struct Bytes {
    std::vector<std::uint8_t> data;  ///< the bytes as they are sent
  };
  /// A failure: the page's promise is rejected with `value`.
  struct Failure {
    boost::json::value value;  ///< what the rejection carries
  };
  std::variant<Json, Bytes, Failure> value;  ///< which of the three, with its content

  /// A success carrying `value`.
  static CallReply ok(const boost::json::value& value);
  /// A success carrying `data` as raw bytes.
  static CallReply ok_bytes(std::vector<std::uint8_t> data) { return {Bytes{std::move(data)}}; }
  /// A failure holding `text` as a JSON string, as every refusal of the bridge is.
  static CallReply failure(std::string_view text);
  /// Whether the page's promise will be rejected.
  bool is_failure() const { return std::holds_alternative<Failure>(value); }
};

/// The failure a call gets when its responder is dropped without having answered.
inline constexpr std::string_view unanswered_call_text = "the command ended without answering";

class Dispatcher;

/// Carries exactly one reply back to the calling page. May be used and dropped on any thread;
/// one dropped without a reply answers with the failure `unanswered_call_text`, so that no
/// page waits for ever.
class Responder {
 public:
  /// Takes the reply to the page; called at most once, on whichever thread answers.
  using Send = std::function<void(CallReply)>;

  /// One already answered: replies go nowhere.
  Responder() = default;
  /// One that answers through `send`.
  explicit Responder(Send send) : m_send(std::move(send)) {}
  /// Takes over `other`'s call, leaving `other` answered.
  Responder(Responder&& other) noexcept : m_send(std::exchange(other.m_send, nullptr)) {}
  /// Answers this one's own call with the unanswered failure first, then takes over `other`'s.
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      reject(unanswered_call_text);
      m_send = std::exchange(other.m_send, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { reject(unanswered_call_text); }

  /// Sends `reply`; later calls do nothing, so a call is answered at most once.
  void reply(CallReply reply) {
    if (auto send = std::exchange(m_send, nullptr)) send(std::move(reply));
  }
  /// Answers with success carrying `value`.
  void resolve(const boost::json::value& value) { reply(CallReply::ok(value)); }
  /// Answers with failure carrying `text` as a JSON string; nothing once answered.
  void reject(std::string_view text) {
    if (m_send) reply(CallReply::failure(text));
  }
  /// Whether the call has had its answer (or never had one to give).
  bool answered() const { return !m_send; }

 private:
  // Only the dispatcher gives a call up unanswered, for a wrong invoke key.
  friend class Dispatcher;
  void give_up() { m_send = nullptr; }

  Send m_send;
};

/// A call on its way to a command: the call, its responder and the grants that let it through.
/// The grants point into the application's compiled access rules, which outlive every call.
struct Invocation {
  CommandCall call;                         ///< the call as the page made it
  Responder responder;                      ///< how to answer it, now or later, from any thread
  std::vector<const CommandGrant*> grants;  ///< empty where an ungranted call may still run
  std::string window;                       ///< the label of the window whose page made the call
};

/// The application's command handler: takes every call not addressed to a plug-in. Returns
/// whether it took the call; one it takes it answers through the responder, now or later.
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace casement
