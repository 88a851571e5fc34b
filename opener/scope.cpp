#include "scope.hpp"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <variant>

#include <boost/json/serialize.hpp>

#include <casement/arguments.hpp>
#include <casement/glob.hpp>

#include "path_pattern.hpp"

namespace opener {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using casement::Error;
using casement::Result;

// Which named application (the `with` of a call) an entry accepts.
class AppRule {
 public:
  // `no_app` accepts only a call that names no application, `any` accepts every call, `never`
  // accepts none, and `named` accepts only a call that gives exactly `m_name`.
  enum class Kind { no_app, any, never, named };

  // Reads an entry's `app` member; `absent` is what a missing or null member means.
  static Result<AppRule> read(const json::value* app, Kind absent);

  bool accepts(const std::optional<std::string>& with) const;

 private:
  AppRule(Kind kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}
  Kind m_kind;
  std::string m_name;
};

struct UrlEntry {
  casement::GlobPattern pattern;
  AppRule app;
};

struct PathEntry {
  PathPattern pattern;
  AppRule app;
};

using ScopeEntry = std::variant<UrlEntry, PathEntry>;

// The entries of a scope, read.
class Scope {
 public:
  static Result<Scope> read(const casement::ScopeLists& lists);
  bool allows_url(std::string_view url, const std::optional<std::string>& with) const;
  bool allows_path(std::string_view path, const std::optional<std::string>& with,
                   bool literal_leading_dot) const;

 private:
  // Order within the lists has no effect on the verdict, since a single matching deny entry
  // outweighs any number of allow entries.
  std::vector<ScopeEntry> m_allow;
  std::vector<ScopeEntry> m_deny;
};

// The shared prefix lets a reader of the message tell a malformed scope from a plain refusal.
Error unreadable(std::string_view why) {
  return Error{"error deserializing scope: " + std::string(why)};
}

// The member `key` of `entry` when it is a text, else null.
const json::string* text_member(const json::object& entry, std::string_view key) {
  // A missing key and a member of another type both come out as null, so `read_entry` treats
  // {"url": 5} as having no `url` at all.
  const json::value* member = entry.if_contains(key);
  return member ? member->if_string() : nullptr;
}

// An entry with both texts is read as an address entry and its `path` is ignored. `absent_app` is
// passed down because a missing `app` means different things in the two lists.
Result<ScopeEntry> read_entry(const json::value& value, AppRule::Kind absent_app) {
  const json::object* entry = value.if_object();
  const json::string* url = entry ? text_member(*entry, "url") : nullptr;
  const json::string* path = entry ? text_member(*entry, "path") : nullptr;
  if (!url && !path)
    return unreadable("entry " + json::serialize(value) +
                      " is neither an address entry (a `url` text) nor a file entry (a `path` "
                      "text)");
  // `entry` can't be null here: a value that isn't an object leaves both texts null and has
  // returned above.
  auto app = AppRule::read(entry->if_contains("app"), absent_app);
  if (!app) return unreadable(app.error().message);
  if (url) {
    auto pattern = casement::GlobPattern::compile(*url);
    if (!pattern) return unreadable(pattern.error().message);
    return ScopeEntry(UrlEntry{std::move(*pattern), std::move(*app)});
  }
  // Unlike the address glob, this one must also start with "/", so a relative file pattern makes
  // the whole scope unreadable.
  auto pattern = PathPattern::compile(*path);
  if (!pattern) return unreadable(pattern.error().message);
  return ScopeEntry(PathEntry{std::move(*pattern), std::move(*app)});
}

// Stops at the first bad entry and returns its error; entries already added to `out` are of no use
// then, as `Scope::read` drops the scope.
Result<void> read_entries(const std::vector<casement::ScopeValue>& values, AppRule::Kind absent_app,
                          std::vector<ScopeEntry>& out) {
  for (const auto& value : values) {
    auto entry = read_entry(value, absent_app);
    if (!entry) return entry.error();
    out.push_back(std::move(*entry));
  }
  return {};
}

Result<AppRule> AppRule::read(const json::value* app, Kind absent) {
  if (!app || app->is_null()) return AppRule(absent, {});
  // The test is on the pointer, not on the flag, so that `false` becomes `never` instead of
  // falling through to the error below.
  if (const bool* flag = app->if_bool()) return AppRule(*flag ? Kind::any : Kind::never, {});
  if (const json::string* name = app->if_string()) return AppRule(Kind::named, std::string(*name));
  return Error{"`app` must be null, a boolean or a text, found " + casement::describe_json(*app)};
}

bool AppRule::accepts(const std::optional<std::string>& with) const {
  switch (m_kind) {
    case Kind::no_app:
      return !with;
    case Kind::any:
      return true;
    case Kind::never:
      return false;
    case Kind::named:
      // An empty optional equals no text, so a call without `with` fails a named rule.
      return with == m_name;
  }
  return false;
}

Result<Scope> Scope::read(const casement::ScopeLists& lists) {
  Scope scope;
  // A deny entry that says nothing of applications denies whichever is named: otherwise a
  // page could step around it by naming one that an allow entry accepts.
  if (auto r = read_entries(lists.allow, AppRule::Kind::no_app, scope.m_allow); !r)
    return r.error();
  if (auto r = read_entries(lists.deny, AppRule::Kind::any, scope.m_deny); !r) return r.error();
  return scope;
}

bool Scope::allows_url(std::string_view url, const std::optional<std::string>& with) const {
  const auto matches = [&](const ScopeEntry& entry) {
    const auto* address = std::get_if<UrlEntry>(&entry);
    return address && address->pattern.matches(url) && address->app.accepts(with);
  };
  // With no entries at all `none_of` holds but `any_of` doesn't, so an empty scope refuses
  // everything.
  return std::none_of(m_deny.begin(), m_deny.end(), matches) &&
         std::any_of(m_allow.begin(), m_allow.end(), matches);
}

bool Scope::allows_path(std::string_view path, const std::optional<std::string>& with,
                        bool literal_leading_dot) const {
  const auto matches = [&](const ScopeEntry& entry) {
    const auto* file = std::get_if<PathEntry>(&entry);
    return file && file->pattern.matches(path, literal_leading_dot);
  };
  const auto accepts_app = [&](const ScopeEntry& entry) {
    const auto* file = std::get_if<PathEntry>(&entry);
    return file && file->app.accepts(with);
  };
  return std::none_of(m_deny.begin(), m_deny.end(), matches) &&
         std::any_of(m_allow.begin(), m_allow.end(), matches) &&
         std::any_of(m_allow.begin(), m_allow.end(), accepts_app);
}

// Whether the system could take `path` at all: no name in it longer than NAME_MAX bytes, and
// all of it shorter than PATH_MAX. Resolving alone refuses a long name only where the folder
// above it exists (lookup fails there) and lets it through below a missing one, or past it by
// a "..", so the answer would hang on what the machine holds; a path that no file can have
// has nothing to be allowed.
bool can_name_a_file(std::string_view path) {
  if (path.size() >= PATH_MAX) return false;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end - start > NAME_MAX) return false;
    start = end + 1;
  }
  return true;
}

std::string refusal(std::string_view kind, const std::string& target,
                    const std::optional<std::string>& with) {
  std::string text = "Not allowed to open " + std::string(kind) + " " + target;
  if (with) text += " with " + *with;
  return text;
}

}  // namespace

Result<void> judge_url(const casement::ScopeLists& lists, const std::string& url,
                       const std::optional<std::string>& with) {
  auto scope = Scope::read(lists);
  if (!scope) return scope.error();
  if (!scope->allows_url(url, with)) return Error{refusal("url", url, with)};
  return {};
}

Result<void> judge_path(const casement::ScopeLists& lists, const std::string& path,
                        const std::optional<std::string>& with, bool literal_leading_dot) {
  auto scope = Scope::read(lists);
  if (!scope) return scope.error();
  // Judged by where the path leads, so that no spelling of it reaches past a pattern; a
  // relative path, or one that cannot name a file, leads nowhere known.
  std::error_code error;
  const fs::path resolved = fs::path(path).is_absolute() && can_name_a_file(path)
                                ? fs::weakly_canonical(path, error)
                                : fs::path();
  if (resolved.empty() || error ||
      !scope->allows_path(resolved.native(), with, literal_leading_dot))
    return Error{refusal("path", path, with)};
  return {};
}

// Copies entries into one pair of lists without removing duplicates. Because the result is judged
// as a whole, a deny entry from one grant also limits what another grant allows.
casement::ScopeLists call_scope(const casement::AccessRules& rules,
                                const std::vector<const casement::CommandGrant*>& grants,
                                std::string_view plugin) {
  casement::ScopeLists out;
  const auto append = [&](const casement::ScopeLists& lists) {
    out.allow.insert(out.allow.end(), lists.allow.begin(), lists.allow.end());
    out.deny.insert(out.deny.end(), lists.deny.begin(), lists.deny.end());
  };
  for (const casement::CommandGrant* grant : grants) {
    // A grant without a scope, or with one the rules don't list, adds no entries; it doesn't widen
    // what may be opened.
    if (!grant->scope) continue;
    if (auto it = rules.grant_scopes.find(*grant->scope); it != rules.grant_scopes.end())
      append(it->second);
  }
  if (auto it = rules.module_scopes.find(std::string(plugin)); it != rules.module_scopes.end())
    append(it->second);
  return out;
}

}  // namespace opener
