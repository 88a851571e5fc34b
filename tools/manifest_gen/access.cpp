/*
 * Builds the access tables from JSON permission manifests and capability files. build_access first
 * reads each manifest into the model, then expands one capability at a time through Expander,
 * which follows groups down to single permissions and collects them by command key in a Reached.
 * Each collected key becomes one Grant in the grant or denial table. Reached holds plain pointers
 * into the model's manifests, so these must be complete before expansion starts and must not
 * change during it. Scope lists end up in grant_scopes under a number the grant carries, or in
 * module_scopes when their permission names no command.
 */
#include "access.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "casement/glob.hpp"
#include "json_input.hpp"

namespace manifest_gen {
namespace {

namespace json = boost::json;

// "allow-" / "deny-" + the command with "_" written as "-".
std::string permission_id(std::string_view prefix, const std::string& command) {
  std::string id(prefix);
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

void check_identifier(const Node& n, const std::string& id) {
  if (id.empty()) n.fail("empty identifier");
  // split_reference cuts at the last colon, so with an identifier `a:b` the reference `fs:a:b`
  // would be looked up as `b` in a manifest `fs:a`.
  if (id.find(':') != std::string::npos)
    n.fail("identifier `" + id + "` may not contain \":\" (it separates manifest and identifier)");
}

// reach builds keys of the form `plugin:module|command`, so a command holding either separator
// would make the key ambiguous.
void check_command(const Node& n, const std::string& command) {
  if (command.empty() || command.find_first_of("|:") != std::string::npos)
    n.fail("invalid command name `" + command + "`");
}

// Keeps absent and empty apart: a missing list gives no value, while `[]` gives an empty array
// that still counts as a scope, since reach and add_grants test for presence only.
std::optional<json::array> scope_list(const std::optional<Node>& n) {
  if (!n) return std::nullopt;
  n->elements();  // fails unless a list
  return n->value().get_array();
}

Permission read_permission(const Node& n) {
  n.only_keys({"identifier", "description", "commands", "scope"});
  Permission p;
  p.identifier = n.required("identifier").text();
  check_identifier(n, p.identifier);
  if (auto d = n.member("description")) p.description = d->text();
  if (auto commands = n.member("commands")) {
    commands->only_keys({"allow", "deny"});
    if (auto allow = commands->member("allow")) p.commands_allow = allow->text_list();
    if (auto deny = commands->member("deny")) p.commands_deny = deny->text_list();
    for (const auto& c : p.commands_allow) check_command(n, c);
    for (const auto& c : p.commands_deny) check_command(n, c);
  }
  if (auto scope = n.member("scope")) {
    scope->only_keys({"allow", "deny"});
    p.scope_allow = scope_list(scope->member("allow"));
    p.scope_deny = scope_list(scope->member("deny"));
  }
  return p;
}

PermissionManifest read_manifest(const std::filesystem::path& file) {
  auto json = read_json_file(file);
  auto root = Node::root(json, file);
  root.only_keys({"name", "commands", "default", "permissions", "groups", "scopeSchema"});
  PermissionManifest m;
  m.file = file;
  m.name = root.required("name").text();
  // Colons inside a name are allowed, as in `core:window`, but not at its ends; `|` is barred
  // because it separates module and command in a key.
  if (m.name.empty() || m.name.front() == ':' || m.name.back() == ':' ||
      m.name.find('|') != std::string::npos)
    root.required("name").fail("invalid manifest name `" + m.name + "`");

  // The identifier is copied first because p is moved into the map and the message still needs it.
  // `default` is reserved: expand takes that name as default_group before it looks at groups or
  // permissions.
  auto add = [&](const Node& where, Permission p) {
    auto id = p.identifier;
    if (id == "default" || m.groups.contains(id) || !m.permissions.emplace(id, std::move(p)).second)
      where.fail("identifier `" + id + "` is defined twice");
  };

  if (auto commands = root.member("commands")) {
    std::set<std::string> seen;
    for (const auto& item : commands->elements()) {
      auto command = item.text();
      check_command(item, command);
      // Catches exact repeats only. `read_file` and `read-file` both pass here, but both become
      // `allow-read-file`, so add rejects the second.
      if (!seen.insert(command).second) item.fail("command `" + command + "` is listed twice");
      // Filled by position, so the values must follow the order of Permission's fields; the last
      // two leave both scope lists absent.
      Permission allow{permission_id("allow-", command), std::nullopt, {command}, {}, {}, {}};
      Permission deny{permission_id("deny-", command), std::nullopt, {}, {command}, {}, {}};
      add(item, std::move(allow));
      add(item, std::move(deny));
    }
  }
  if (auto permissions = root.member("permissions")) {
    // Runs after the generated permissions are in, so a declared one cannot reuse a name such as
    // `allow-read-file`.
    for (const auto& item : permissions->elements()) add(item, read_permission(item));
  }

  // The group exists even when the manifest lists no defaults; a reference to it then expands to
  // nothing instead of failing.
  m.default_group.identifier = "default";
  if (auto members = root.member("default")) m.default_group.members = members->text_list();
  if (auto groups = root.member("groups")) {
    for (const auto& item : groups->elements()) {
      item.only_keys({"identifier", "description", "members"});
      Group g;
      g.identifier = item.required("identifier").text();
      check_identifier(item, g.identifier);
      if (auto d = item.member("description")) g.description = d->text();
      // Members are kept as text and resolved in expand, so a group may name one that is defined
      // further down or in another manifest.
      g.members = item.required("members").text_list();
      auto id = g.identifier;
      if (id == "default" || m.permissions.contains(id) ||
          !m.groups.emplace(id, std::move(g)).second)
        item.fail("identifier `" + id + "` is defined twice");
    }
  }
  if (auto schema = root.member("scopeSchema")) {
    for (const auto& [key, value] : schema->object())
      m.scope_schema.emplace(std::string(key), schema->member(key)->text());
  }
  return m;
}

// A reference "manifest:identifier" (the manifest name may itself contain ":"), or a bare
// identifier of `current`'s manifest.
std::pair<std::string, std::string> split_reference(const std::string& reference,
                                                    const std::string& current) {
  // The last colon separates, so `core:window:allow-close` gives `core:window` and `allow-close`.
  auto colon = reference.rfind(':');
  if (colon == std::string::npos) return {current, reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

// What one capability reaches: per command key the permissions that reach it, in visiting order.
struct Reached {
  std::map<std::string, std::vector<const Permission*>> allowed;
  std::map<std::string, std::vector<const Permission*>> denied;
  std::vector<std::pair<std::string, const Permission*>> scope_only;  // module, permission
};

// Walks references depth first. It keeps a reference to the manifests, which must outlive it.
class Expander {
 public:
  explicit Expander(const std::map<std::string, PermissionManifest>& manifests)
      : m_manifests(manifests) {}

  // Expands `reference`, made in `referrer`; bare references resolve in `current`.
  void expand(const std::string& reference, const std::string& current, const std::string& referrer,
              Reached& out) {
    auto [manifest_name, id] = split_reference(reference, current);
    auto manifest = m_manifests.find(manifest_name);
    if (manifest == m_manifests.end())
      throw BuildError(referrer + ": unknown permission manifest `" + manifest_name +
                       "` in the reference `" + reference + "`");
    const auto& m = manifest->second;
    // Members may be bare names, so the cycle check compares qualified ones; otherwise equal names
    // in two manifests would look the same.
    std::string full = manifest_name + ":" + id;

    const Group* group = nullptr;
    if (id == "default")
      group = &m.default_group;
    else if (auto g = m.groups.find(id); g != m.groups.end())
      group = &g->second;
    if (group) {
      // Only groups still open count as a cycle; one reached again by a separate branch is simply
      // expanded again. If `fs:a` holds `b` and `b` holds `a`, the path reads `fs:a -> fs:b ->
      // fs:a`.
      if (std::find(m_stack.begin(), m_stack.end(), full) != m_stack.end()) {
        std::string path;
        for (const auto& step : m_stack) path += step + " -> ";
        throw BuildError("permission groups form a cycle: " + path + full);
      }
      m_stack.push_back(full);
      // Bare members belong to the group's own manifest, not to the one that referred to it, and
      // errors below name this group as the referrer.
      for (const auto& member : group->members) expand(member, manifest_name, full, out);
      m_stack.pop_back();
      return;
    }

    auto p = m.permissions.find(id);
    if (p == m.permissions.end())
      throw BuildError(referrer + ": unknown permission `" + full + "`");
    reach(m, p->second, out);
  }

 private:
  // Compares addresses, so a permission reached through two groups counts once and its scope lists
  // are not merged twice for the same key.
  static void add_once(std::vector<const Permission*>& list, const Permission* p) {
    if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
  }

  static void reach(const PermissionManifest& m, const Permission& p, Reached& out) {
    auto key = [&](const std::string& command) {
      return "plugin:" + module_of(m.name) + "|" + command;
    };
    for (const auto& c : p.commands_allow) add_once(out.allowed[key(c)], &p);
    for (const auto& c : p.commands_deny) add_once(out.denied[key(c)], &p);
    // Without commands there is no key to hang the scope on, so it is recorded for the module.
    // Repeats are possible here and are dropped in build_access.
    bool has_scope = p.scope_allow || p.scope_deny;
    if (has_scope && p.commands_allow.empty() && p.commands_deny.empty())
      out.scope_only.emplace_back(module_of(m.name), &p);
  }

  const std::map<std::string, PermissionManifest>& m_manifests;
  // Qualified names of the groups being expanded, outermost first.
  std::vector<std::string> m_stack;
};

void append(json::array& to, const std::optional<json::array>& from) {
  if (from) to.insert(to.end(), from->begin(), from->end());
}

struct Capability {
  std::string identifier;
  Grant grant;  // origin, windows and web views; no scope
  std::vector<std::string> permissions;
};

// Compiles each pattern only to check it; the text itself is returned.
std::vector<std::string> patterns(const Node& n) {
  auto list = n.text_list();
  for (const auto& p : list) {
    if (auto compiled = casement::GlobPattern::compile(p); !compiled)
      n.fail(compiled.error().message);
  }
  return list;
}

Capability read_capability(const std::filesystem::path& file) {
  auto json = read_json_file(file);
  auto root = Node::root(json, file);
  root.only_keys({"identifier", "description", "origin", "windows", "webviews", "permissions"});
  Capability c;
  c.identifier = root.required("identifier").text();
  if (auto d = root.member("description")) d->text();
  // Without this key the grant stays local, as Grant::remote starts out false.
  if (auto origin = root.member("origin")) {
    if (origin->value().is_string()) {
      if (origin->text() != "local") origin->fail("expected \"local\" or {\"remote\": [patterns]}");
    } else {
      origin->only_keys({"remote"});
      c.grant.remote = true;
      c.grant.urls = patterns(origin->required("remote"));
    }
  }
  if (auto windows = root.member("windows")) c.grant.windows = patterns(*windows);
  if (auto webviews = root.member("webviews")) c.grant.webviews = patterns(*webviews);
  // An empty list counts the same as a missing key here.
  if (c.grant.windows.empty() && c.grant.webviews.empty())
    root.fail("a capability must name at least one window or web view pattern");
  c.permissions = root.required("permissions").text_list();
  return c;
}

}  // namespace

std::string module_of(const std::string& manifest_name) {
  constexpr std::string_view core = "core:";
  if (manifest_name.starts_with(core)) return manifest_name.substr(core.size());
  return manifest_name;
}

AccessModel build_access(const std::vector<std::filesystem::path>& permission_dirs,
                         const std::filesystem::path& capabilities_dir) {
  AccessModel model;
  for (const auto& dir : permission_dirs) {
    for (const auto& file : json_files_in(dir)) {
      auto m = read_manifest(file);
      auto name = m.name;
      auto [at, added] = model.manifests.emplace(name, std::move(m));
      if (!added)
        throw BuildError(file.string() + ": the permission manifest `" + name +
                         "` is already defined in " + at->second.file.string());
    }
  }

  // From here on the manifests must stay untouched, since the walk hands out pointers into them.
  Expander expander(model.manifests);
  // Shared by all capabilities, so a scope-only permission adds its lists to its module once,
  // however many capabilities reach it.
  std::set<const Permission*> module_scoped;
  // One counter serves both tables, so a number identifies one scope across grants and denials.
  std::uint64_t next_scope = 0;

  // The grants of one capability for each key it reaches; permissions with scope lists and
  // commands give the grant a scope of their own.
  auto add_grants = [&](std::map<std::string, std::vector<Grant>>& table,
                        const std::map<std::string, std::vector<const Permission*>>& reached,
                        const Grant& base) {
    for (const auto& [key, permissions] : reached) {
      // One grant per key and capability: if two permissions reach a key with allow lists [a] and
      // [b], the single grant gets the scope [a, b].
      Grant grant = base;
      ScopePair scope;
      bool scoped = false;
      for (const auto* p : permissions) {
        scoped = scoped || p->scope_allow || p->scope_deny;
        append(scope.allow, p->scope_allow);
        append(scope.deny, p->scope_deny);
      }
      if (scoped) {
        grant.scope = next_scope;
        model.grant_scopes.emplace(next_scope++, std::move(scope));
      }
      table[key].push_back(std::move(grant));
    }
  };

  for (const auto& file : json_files_in(capabilities_dir)) {
    auto capability = read_capability(file);
    // Starts fresh for each capability, so scopes merge only among permissions that share its
    // windows and origin.
    Reached reached;
    std::string referrer =
        file.filename().string() + ": capability `" + capability.identifier + "`";
    for (const auto& reference : capability.permissions) {
      // A capability belongs to no manifest, so a bare name has nothing to resolve in; this check
      // is why an empty current manifest can be passed below.
      if (reference.find(':') == std::string::npos)
        throw BuildError(referrer + ": the reference `" + reference +
                         "` must name its manifest (\"manifest:identifier\")");
      expander.expand(reference, "", referrer, reached);
    }
    add_grants(model.grant_table, reached.allowed, capability.grant);
    add_grants(model.denial_table, reached.denied, capability.grant);
    for (const auto& [module, p] : reached.scope_only) {
      if (!module_scoped.insert(p).second) continue;
      auto& lists = model.module_scopes[module];
      append(lists.allow, p->scope_allow);
      append(lists.deny, p->scope_deny);
    }
  }
  return model;
}

}  // namespace manifest_gen
