#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "casement/glob.hpp"

namespace casement {

// A scope entry: null, boolean, number, string, list or map.
using ScopeValue = boost::json::value;

// An allow list and a deny list of scope entries.
struct ScopeLists {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

// One permission of a permission manifest.
struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
  std::optional<std::uint32_t> version;
  std::optional<std::vector<std::string>> platforms;
};

// A named list of member references: "allow-x" (same manifest) or "core:path:default".
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

// What one module (or plug-in) offers to the access rules.
struct PermissionManifest {
  PermissionGroup default_group;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionGroup> groups;
  std::map<std::string, std::string> scope_schema;  // scope entry kinds and their descriptions
};

enum class OriginKind { local, remote };

// Who a grant covers: local content, or remote pages whose address matches one of `urls`.
struct GrantOrigin {
  OriginKind kind = OriginKind::local;
  std::vector<GlobPattern> urls;  // remote only
};

// One grant of a command key.
struct CommandGrant {
  GrantOrigin origin;
  std::vector<GlobPattern> windows;    // window label patterns
  std::vector<GlobPattern> webviews;   // web view label patterns
  std::optional<std::uint64_t> scope;  // key into AccessRules::grant_scopes
};

// Grants by command key; looked up with the key as the call carries it, without a copy.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// The compiled access rules: every key is a command key ("plugin:window|inner_size", "greet").
struct AccessRules {
  std::map<std::string, PermissionManifest> manifests;
  GrantTable grant_table;
  GrantTable denial_table;
  std::map<std::uint64_t, ScopeLists> grant_scopes;
  std::map<std::string, ScopeLists> module_scopes;
  bool app_permissions_defined = false;
};

}  // namespace casement
