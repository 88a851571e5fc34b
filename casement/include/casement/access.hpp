#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "casement/glob.hpp"

namespace casement {

/// A scope entry: null, boolean, number, string, list or map.
using ScopeValue = boost::json::value;

/// An allow list and a deny list of scope entries.
struct ScopeLists {
  std::vector<ScopeValue> allow;  ///< what the command may reach
  std::vector<ScopeValue> deny;   ///< what it may not, whatever `allow` says
};

/// One permission of a permission manifest.
struct PermissionEntry {
  std::string identifier;                              ///< "allow-x", unique in its manifest
  std::optional<std::string> description;              ///< for the people who grant it
  std::vector<std::string> commands_allow;             ///< command names, without "plugin:"
  std::vector<std::string> commands_deny;              ///< denied even where another grants them
  std::optional<std::vector<ScopeValue>> scope_allow;  ///< scope entries it grants
  std::optional<std::vector<ScopeValue>> scope_deny;   ///< scope entries it refuses
  std::optional<std::uint32_t> version;                ///< the permission's own version
  std::optional<std::vector<std::string>> platforms;   ///< where it applies; none: everywhere
};

/// A named list of member references: "allow-x" (same manifest) or "core:path:default".
struct PermissionGroup {
  std::string identifier;            ///< how capabilities and other groups name it
  std::string description;           ///< for the people who grant it
  std::vector<std::string> members;  ///< member references, resolved when the rules are compiled
};

/// What one module (or plug-in) offers to the access rules.
struct PermissionManifest {
  PermissionGroup default_group;                       ///< what `<module>:default` grants
  std::map<std::string, PermissionEntry> permissions;  ///< by identifier
  std::map<std::string, PermissionGroup> groups;       ///< by identifier
  std::map<std::string, std::string> scope_schema;     ///< scope entry kinds and their descriptions
};

/// Where a calling page comes from: the application's own origin (or a custom scheme of its
/// own) is local, any other address remote.
enum class OriginKind {
  local,  ///< built-in pages, served by the shell
  remote  ///< pages from anywhere else, the hosted page among them
};

/// Who a grant covers: local content, or remote pages whose address matches one of `urls`.
struct GrantOrigin {
  OriginKind kind = OriginKind::local;  ///< which pages
  std::vector<GlobPattern> urls;        ///< remote only: matched against the page's whole address
};

/// One grant of a command key.
struct CommandGrant {
  GrantOrigin origin;                  ///< the pages it covers
  std::vector<GlobPattern> windows;    ///< window label patterns; either list matching is enough
  std::vector<GlobPattern> webviews;   ///< web view label patterns
  std::optional<std::uint64_t> scope;  ///< key into AccessRules::grant_scopes
};

/// Grants by command key; looked up with the key as the call carries it, without a copy.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

/// The compiled access rules: every key is a command key ("plugin:window|inner_size", "greet").
struct AccessRules {
  std::map<std::string, PermissionManifest> manifests;  ///< by module name, as they were read
  GrantTable grant_table;   ///< what lets a call through; no entry means refused
  GrantTable denial_table;  ///< keys denied outright, whatever the grants say
  std::map<std::uint64_t, ScopeLists> grant_scopes;  ///< the scopes of single grants
  std::map<std::string, ScopeLists> module_scopes;   ///< scopes granted to a whole module
  /// Whether the application's own commands must be granted too; when false, local pages may
  /// call them ungranted (remote pages never may).
  bool app_permissions_defined = false;
};

}  // namespace casement
