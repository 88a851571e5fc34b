// The path module: the user's directories and POSIX path algebra (path_ops.hpp), answered at
// once on the UI thread.
//
//   resolve_directory {directory: <BaseDirectory number>, path?: "relative/path"}
//   resolve {paths: [...]}   normalize {path}   join {paths: [...]}
//   dirname {path}   extname {path}   basename {path, ext?}   is_absolute {path}
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <boost/json/serialize.hpp>

#include <casement/app.hpp>
#include <casement/arguments.hpp>

#include "module.hpp"
#include "path_module.hpp"
#include "path_ops.hpp"

namespace casement::modules {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

// Answers the path commands by reading a call's arguments, running one path_ops or base directory
// computation and resolving the call's responder. The read_ helpers reject a failed read
// themselves and return nullopt, so a caller that gets nullopt has to return without touching the
// responder again. PathModule picks the operation by command name and holds the directory facts,
// which only resolve_directory uses.
std::string invalid(std::string_view command, std::string_view key, std::string_view what) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(what);
}

// Reads a path argument; a NUL byte, which no file name can hold, is refused.
std::optional<std::string> read_path(Invocation& call, std::string_view command,
                                     std::string_view key = "path") {
  auto path = read_argument<std::string>(call.call, command, key);
  if (!path) {
    call.responder.reject(path.error().message);
    return std::nullopt;
  }
  if (path->find('\0') != std::string::npos) {
    call.responder.reject(invalid(command, key, "a path must not contain a NUL byte"));
    return std::nullopt;
  }
  return std::move(*path);
}

// One part with a NUL byte refuses the whole list. An empty list passes: `join` then answers "."
// and `resolve` the current directory.
std::optional<std::vector<std::string>> read_paths(Invocation& call, std::string_view command) {
  auto paths = read_argument<std::vector<std::string>>(call.call, command, "paths");
  if (!paths) {
    call.responder.reject(paths.error().message);
    return std::nullopt;
  }
  for (const auto& path : *paths)
    if (path.find('\0') != std::string::npos) {
      call.responder.reject(invalid(command, "paths", "a path must not contain a NUL byte"));
      return std::nullopt;
    }
  return std::move(*paths);
}

// Reads the argument as raw JSON to keep two failures apart: a value that is no integer (a text,
// 3.0) has an invalid type, an integer without a directory is unknown.
std::optional<BaseDirectory> read_directory(Invocation& call) {
  constexpr std::string_view command = "resolve_directory";
  auto value = read_argument<json::value>(call.call, command, "directory");
  if (!value) {
    call.responder.reject(value.error().message);
    return std::nullopt;
  }
  std::optional<BaseDirectory> directory;
  // Boost.JSON holds an integer as signed or unsigned, so both are tried. A negative one such as
  // -1 matches no branch, leaves `directory` empty and is reported below as unknown, not as a
  // wrong type.
  if (value->is_uint64())
    directory = base_directory_from_number(value->get_uint64());
  else if (value->is_int64() && value->get_int64() >= 0)
    directory = base_directory_from_number(static_cast<std::uint64_t>(value->get_int64()));
  else if (!value->is_int64()) {
    call.responder.reject(
        invalid(command, "directory",
                "invalid type: " + describe_json(*value) + ", expected a base directory number"));
    return std::nullopt;
  }
  if (!directory) {
    call.responder.reject(
        invalid(command, "directory", "unknown base directory " + json::serialize(*value)));
    return std::nullopt;
  }
  return directory;
}

// The directory's path, with `path` joined on as `join` does (so a trailing slash stays). The
// check that `path` stays inside is lexical: links on disk are not followed.
void resolve_directory(const DirectoryFacts& facts, Invocation& call) {
  constexpr std::string_view command = "resolve_directory";
  const auto directory = read_directory(call);
  if (!directory) return;
  // Two layers: a failed result is a bad argument, while a result holding an empty optional means
  // no `path`.
  auto path = read_argument<std::optional<std::string>>(call.call, command, "path");
  if (!path) return call.responder.reject(path.error().message);
  if (*path) {
    const std::string& relative = **path;
    if (relative.find('\0') != std::string::npos)
      return call.responder.reject(invalid(command, "path", "a path must not contain a NUL byte"));
    // join() does not restart at an absolute path, so "/etc" would quietly become a subdirectory
    // of the base.
    if (path_ops::is_absolute(relative))
      return call.responder.reject(invalid(
          command, "path", "`" + relative + "` is absolute; it must be relative to the directory"));
    // Normalizing first brings any climb to the front: "a/../../b" becomes "../b" and is refused,
    // "a/../b" becomes "b" and passes. Testing for "../" with its slash lets a name such as "..x"
    // through.
    const std::string normal = path_ops::normalize(relative);
    if (normal == ".." || normal.starts_with("../"))
      return call.responder.reject(invalid(
          command, "path", "`" + relative + "` leads out of the directory; it must stay inside"));
  }
  auto base = base_directory_path(*directory, facts);
  if (!base) return call.responder.reject(base.error().message);
  // Joins the text as given, since join() normalizes the whole: base "/d" with "a/../b/" gives
  // "/d/b/". Without `path` the base is answered unchanged.
  call.responder.resolve(json::string(*path ? path_ops::join({*base, **path}) : *base));
}

void resolve(Invocation& call) {
  const auto paths = read_paths(call, "resolve");
  if (!paths) return;
  std::error_code error;
  // The error_code form reports an unreadable directory without throwing. It is asked on every
  // call, so a failure rejects even a list whose absolute part makes the directory irrelevant.
  const fs::path cwd = fs::current_path(error);
  if (error)
    return call.responder.reject("the current directory is not readable: " + error.message());
  call.responder.resolve(json::string(path_ops::resolve(*paths, cwd.native())));
}

void join(Invocation& call) {
  if (const auto paths = read_paths(call, "join"))
    call.responder.resolve(json::string(path_ops::join(*paths)));
}

void basename(Invocation& call) {
  const auto path = read_path(call, "basename");
  if (!path) return;
  auto ext = read_argument<std::optional<std::string>>(call.call, "basename", "ext");
  if (!ext) return call.responder.reject(ext.error().message);
  call.responder.resolve(json::string(path_ops::basename(*path, ext->value_or(""))));
}

// The commands of one path argument.
template <auto operation>
void on_path(Invocation& call, std::string_view command) {
  if (const auto path = read_path(call, command)) call.responder.resolve(operation(*path));
}

// These wrappers give the operations one signature returning a JSON value, as on_path expects of
// its template argument; is_absolute_of yields a boolean, the others strings.
json::value normalize_of(const std::string& path) {
  return json::string(path_ops::normalize(path));
}
json::value dirname_of(const std::string& path) { return json::string(path_ops::dirname(path)); }
json::value extname_of(const std::string& path) { return json::string(path_ops::extname(path)); }
json::value is_absolute_of(const std::string& path) { return path_ops::is_absolute(path); }

class PathModule final : public Plugin {
 public:
  explicit PathModule(std::optional<DirectoryFacts> facts) : m_facts(std::move(facts)) {}

  std::string_view name() const override { return "path"; }
  std::string page_script() const override { return std::string(script("path")); }

  Result<void> setup(App& app, const json::value&) override {
    if (m_facts) return {};
    DirectoryFacts facts{app.manifest().config.identifier, {}};
    std::error_code error;
    // On Linux this link names the running executable: "/opt/x/bin/x" gives the resource directory
    // "/opt/x/bin". If it cannot be read, setup still succeeds and `resource_dir` keeps its
    // initial value.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) facts.resource_dir = program.parent_path().native();
    m_facts = std::move(facts);
    return {};
  }

  bool handle(Invocation& call, std::string_view command) override {
    // A call made before setup() has filled the facts sees default ones.
    if (command == "resolve_directory")
      resolve_directory(m_facts.value_or(DirectoryFacts{}), call);
    else if (command == "resolve")
      resolve(call);
    else if (command == "join")
      join(call);
    else if (command == "basename")
      basename(call);
    else if (command == "normalize")
      on_path<normalize_of>(call, command);
    else if (command == "dirname")
      on_path<dirname_of>(call, command);
    else if (command == "extname")
      on_path<extname_of>(call, command);
    else if (command == "is_absolute")
      on_path<is_absolute_of>(call, command);
    else
      return false;
    // True means the command was known and answered, a rejection included.
    return true;
  }

 private:
  std::optional<DirectoryFacts> m_facts;
};

}  // namespace

std::unique_ptr<Plugin> make_path_module() { return std::make_unique<PathModule>(std::nullopt); }

std::unique_ptr<Plugin> make_path_module(DirectoryFacts facts) {
  return std::make_unique<PathModule>(std::move(facts));
}

}  // namespace casement::modules
