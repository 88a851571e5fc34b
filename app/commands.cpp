/*
 * Answers the `greet` command with a greeting built from its `name` argument.
 */
#include <casement/arguments.hpp>

#include "lib.hpp"

namespace quenmoor {

bool handle_command(casement::Invocation& call) {
  if (call.call.command != "greet") return false;
  const auto name = casement::read_argument<std::string>(call.call, "greet", "name");
  if (!name) {
    call.responder.reject(name.error().message);
    // A rejected call still counts as handled; false means another command.
    return true;
  }
  call.responder.resolve(
      boost::json::string("Hello, " + *name + "! You've been greeted from C++!"));
  return true;
}

}  // namespace quenmoor
