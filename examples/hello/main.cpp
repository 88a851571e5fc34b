// Hello Casement: a small application on the installed Casement, with two commands of its own.
//   shout {text}: the text in capital letters, with "!" after it.
//   log {line}: writes "page: " and the line to standard output.
#include <cctype>
#include <iostream>
#include <optional>
#include <string>

#include <casement/arguments.hpp>
#include <casement/asset_store.hpp>
#include <casement/builder.hpp>
#include <casement/context.hpp>
#include <casement/manifest.hpp>

namespace hello {

// Generated at build time from page/ and from hello.json with capabilities/.
const casement::AssetStore& packed_assets();
casement::AppManifest generated_manifest(const casement::AssetStore& assets);

namespace {

// Reads the text argument `key` of `call`, or answers the call with the bridge's error text.
std::optional<std::string> text_argument(casement::Invocation& call, const char* key) {
  auto value = casement::read_argument<std::string>(call.call, call.call.command, key);
  if (!value) {
    call.responder.reject(value.error().message);
    return std::nullopt;
  }
  return *value;
}

bool handle_command(casement::Invocation& call) {
  const std::string& command = call.call.command;
  if (command == "shout") {
    auto text = text_argument(call, "text");
    if (!text) return true;
    for (char& c : *text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    call.responder.resolve(boost::json::string(*text + "!"));
    return true;
  }
  if (command == "log") {
    auto line = text_argument(call, "line");
    if (!line) return true;
    std::cout << "page: " << *line << std::endl;
    call.responder.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace
}  // namespace hello

int main() {
  casement::Builder builder;
  builder.command_handler(hello::handle_command);
  auto manifest =
      casement::generate_context([] { return hello::generated_manifest(hello::packed_assets()); });
  std::move(builder).run(std::move(manifest));
}
