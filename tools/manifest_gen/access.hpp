#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/array.hpp>

// The access rules as the generator works them out: manifests as read (with the per-command
// permissions added), and the tables that expanding the capabilities yields.
namespace manifest_gen {

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<boost::json::array> scope_allow;
  std::optional<boost::json::array> scope_deny;
};

struct Group {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::string name;
  std::filesystem::path file;
  Group default_group;
  std::map<std::string, Permission> permissions;
  std::map<std::string, Group> groups;
  std::map<std::string, std::string> scope_schema;
};

struct ScopePair {
  boost::json::array allow;
  boost::json::array deny;
};

struct Grant {
  bool remote = false;
  std::vector<std::string> urls;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope;
};

struct AccessModel {
  std::map<std::string, PermissionManifest> manifests;
  std::map<std::string, std::vector<Grant>> grant_table;
  std::map<std::string, std::vector<Grant>> denial_table;
  std::map<std::uint64_t, ScopePair> grant_scopes;
  std::map<std::string, ScopePair> module_scopes;
};

// Reads every *.json of the permission folders and of the capabilities folder and expands the
// capabilities' grants. Unknown references and group cycles are build errors.
AccessModel build_access(const std::vector<std::filesystem::path>& permission_dirs,
                         const std::filesystem::path& capabilities_dir);

// The module part of a command key: "core:window" gives "window", a plug-in keeps its name.
std::string module_of(const std::string& manifest_name);

}  // namespace manifest_gen
