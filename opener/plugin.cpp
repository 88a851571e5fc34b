/*
 * Turns page commands into requests to the system to open an address or a file, or to show files
 * in their folder. `setup` builds a shared `State` from the manifest and the settings and has to
 * succeed before `handle` runs, since each worker dereferences it. `handle` moves a recognised
 * call to a worker, where the command reads its arguments; the two opening commands then gather
 * the call's scope and have it judged before `open`. A launch with a named application goes on to
 * a detached thread. Failures return to the page as a rejection through the call's responder.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <casement/app.hpp>
#include <casement/arguments.hpp>
#include <casement/async.hpp>

#include "file_uri.hpp"
#include "opener/opener.hpp"
#include "scope.hpp"

namespace opener {

// The page scripts, embedded at build time.
std::string_view embedded_script(std::string_view stem);

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using casement::Error;
using casement::Invocation;
using casement::Result;

// Serves both as the name the plug-in reports and as the key under which `call_scope` finds the
// plug-in's own entries, so the two can't drift apart.
constexpr std::string_view plugin_name = "opener";

// What the commands share; made once the manifest is known, read-only after.
struct State {
  // Borrowed from the app's manifest, which has to outlive the workers that hold this state.
  const casement::AccessRules* rules = nullptr;
  bool literal_leading_dot = true;
  std::shared_ptr<ExternalOpener> external;
};

// A call on its way through a worker, and perhaps on to a launcher's thread.
using Call = std::shared_ptr<Invocation>;

// Null settings and a missing key both leave the default of true in place. A value of the wrong
// type is an error that makes `setup` fail: a 0 for the setting is refused, not read as false.
Result<void> read_settings(const json::value& settings, State& state) {
  if (settings.is_null()) return {};
  const json::object* object = settings.if_object();
  if (!object)
    return Error{"opener settings must be a map, found " + casement::describe_json(settings)};
  if (const json::value* dot = object->if_contains("requireLiteralLeadingDot")) {
    if (!dot->is_bool())
      return Error{"opener setting `requireLiteralLeadingDot` must be a boolean, found " +
                   casement::describe_json(*dot)};
    state.literal_leading_dot = dot->get_bool();
  }
  return {};
}

void answer(Invocation& call, const Result<void>& done) {
  if (done)
    call.responder.resolve(nullptr);
  else
    call.responder.reject(done.error().message);
}

// Opens `target` and answers the call.
void open(const State& state, Call call, const std::string& target,
          std::optional<std::string> with) {
  // The scope has judged the name already; the in-app browser is the default one here.
  if (with == "inAppBrowser") with.reset();
  if (!with) return answer(*call, state.external->open(target));
  // The workers are joined as the program exits: a launcher that hangs must not hold it up.
  try {
    // The lambda holds its own copies because the thread may outlive this function and the
    // plug-in. `call` is copied, not moved, so that the handler below still has it to reject when
    // no thread can be created.
    std::thread([external = state.external, call, target, app = *with] {
      answer(*call, external->open_with(target, app));
    }).detach();
  } catch (const std::system_error& error) {
    call->responder.reject(error.code().message());
  }
}

// The arguments every opening command reads: the target under `key`, and `with`.
struct Target {
  std::string text;
  std::optional<std::string> with;
};

// On failure this has already rejected the call, so a caller that gets nothing back must return
// without answering again.
std::optional<Target> read_target(Invocation& call, std::string_view command,
                                  std::string_view key) {
  auto text = casement::read_argument<std::string>(call.call, command, key);
  if (!text) {
    call.responder.reject(text.error().message);
    return std::nullopt;
  }
  // Two layers: the outer result says whether reading worked, the inner optional whether the page
  // named an application.
  auto with = casement::read_argument<std::optional<std::string>>(call.call, command, "with");
  if (!with) {
    call.responder.reject(with.error().message);
    return std::nullopt;
  }
  return Target{std::move(*text), std::move(*with)};
}

void open_url(const State& state, Call call) {
  const auto url = read_target(*call, "open_url", "url");
  if (!url) return;
  const auto scope = call_scope(*state.rules, call->grants, plugin_name);
  // The scope sees `with` as the page sent it, so "inAppBrowser" needs an entry that accepts that
  // name, although `open` drops it afterwards.
  if (auto allowed = judge_url(scope, url->text, url->with); !allowed)
    return call->responder.reject(allowed.error().message);
  open(state, std::move(call), url->text, url->with);
}

void open_path(const State& state, Call call) {
  const auto path = read_target(*call, "open_path", "path");
  if (!path) return;
  const auto scope = call_scope(*state.rules, call->grants, plugin_name);
  if (auto allowed = judge_path(scope, path->text, path->with, state.literal_leading_dot); !allowed)
    return call->responder.reject(allowed.error().message);
  open(state, std::move(call), path->text, path->with);
}

void reveal_item_in_dir(const State& state, Call call) {
  const auto paths =
      casement::read_argument<std::vector<std::string>>(call->call, "reveal_item_in_dir", "paths");
  if (!paths) return call->responder.reject(paths.error().message);
  std::vector<std::string> uris;
  for (const auto& path : *paths) {
    std::error_code error;
    // `canonical` fails for a path that doesn't exist, and one such path rejects the whole call
    // before anything is shown.
    const fs::path canonical = fs::canonical(path, error);
    if (error) return call->responder.reject(error.message());
    uris.push_back(file_uri(canonical.native()));
  }
  answer(*call, state.external->reveal(uris));
}

class OpenerPlugin final : public casement::Plugin {
 public:
  explicit OpenerPlugin(Options options) : m_options(std::move(options)) {}

  std::string_view name() const override { return plugin_name; }

  // The state is filled in while only this function can see it and stored as const once the
  // settings have been read, which lets workers share it without a lock.
  Result<void> setup(casement::App& app, const json::value& settings) override {
    auto state = std::make_shared<State>();
    state->rules = &app.manifest().access;
    state->external = m_options.external ? m_options.external : system_opener();
    if (auto read = read_settings(settings, *state); !read) return read;
    m_state = std::move(state);
    return {};
  }

  std::string page_script() const override {
    return m_options.open_links ? std::string(embedded_script("open_links")) : std::string();
  }

  // For an unknown command `call` must still be intact when false is returned, so the move into
  // shared ownership has to stay below that check. True means only that a worker has taken the
  // call; the answer comes later.
  bool handle(Invocation& call, std::string_view command) override {
    using Command = void (*)(const State&, Call);
    const Command run = command == "open_url"             ? open_url
                        : command == "open_path"          ? open_path
                        : command == "reveal_item_in_dir" ? reveal_item_in_dir
                                                          : nullptr;
    if (!run) return false;
    casement::spawn([state = m_state, call = std::make_shared<Invocation>(std::move(call)), run] {
      run(*state, call);
    });
    return true;
  }

 private:
  Options m_options;
  std::shared_ptr<const State> m_state;
};

}  // namespace

std::unique_ptr<casement::Plugin> make_plugin(Options options) {
  return std::make_unique<OpenerPlugin>(std::move(options));
}

}  // namespace opener
