#include "emit.hpp"

#include <map>

#include "cpp_text.hpp"

namespace manifest_gen {
namespace {

namespace json = boost::json;

struct Slice {
  std::size_t first = 0;
  std::size_t count = 0;
  std::string text() const {
    return "{" + std::to_string(first) + ", " + std::to_string(count) + "}";
  }
};

// Collects the rows of the static tables while the access model is walked.
class Tables {
 public:
  // Equal runs share one place in the pool (every command appears in two permissions).
  Slice texts(const std::vector<std::string>& items) {
    if (items.empty()) return {};
    auto [at, added] = m_runs.try_emplace(items, Slice{m_texts.size(), items.size()});
    if (added) m_texts.insert(m_texts.end(), items.begin(), items.end());
    return at->second;
  }

  // Index of a scope list for scope_list(), or -1 for none.
  std::string scope(const std::optional<json::array>& list) {
    if (!list) return "-1";
    m_scope_lists.push_back(*list);
    return std::to_string(m_scope_lists.size() - 1);
  }

  std::string group_row(const Group& g) {
    return "{" + sv_literal(g.identifier) + ", " + sv_literal(g.description) + ", " +
           texts(g.members).text() + "}";
  }

  std::string permission_row(const Permission& p) {
    return "{" + sv_literal(p.identifier) + ", " + sv_literal(p.description.value_or("")) + ", " +
           (p.description ? "true" : "false") + ", " + texts(p.commands_allow).text() + ", " +
           texts(p.commands_deny).text() + ", " + scope(p.scope_allow) + ", " +
           scope(p.scope_deny) + "}";
  }

  std::string grant_row(const std::string& key, const Grant& g) {
    return "{" + sv_literal(key) + ", " +
           (g.remote ? "casement::OriginKind::remote" : "casement::OriginKind::local") + ", " +
           texts(g.urls).text() + ", " + texts(g.windows).text() + ", " + texts(g.webviews).text() +
           ", " + (g.scope ? std::to_string(*g.scope) : "-1") + "}";
  }

  std::string text_table() const {
    std::vector<std::string> rows;
    for (const auto& t : m_texts) rows.push_back(sv_literal(t));
    return array("std::string_view", "k_texts", rows);
  }

  std::string scope_function() const {
    std::string out =
        "[[maybe_unused]] std::vector<casement::ScopeValue> scope_list(std::int32_t index) {\n"
        "  switch (index) {\n";
    for (std::size_t i = 0; i < m_scope_lists.size(); ++i) {
      out += "    case " + std::to_string(i) + ":\n      return {";
      const char* separator = "";
      for (const auto& value : m_scope_lists[i]) {
        out += separator + json_expr(value);
        separator = ", ";
      }
      out += "};\n";
    }
    return out + "    default:\n      return {};\n  }\n}\n";
  }

  static std::string array(std::string_view type, std::string_view name,
                           const std::vector<std::string>& rows) {
    std::string out = "constexpr std::array<" + std::string(type) + ", " +
                      std::to_string(rows.size()) + "> " + std::string(name) + "{";
    if (rows.empty()) return out + "};\n";
    out += "{\n";
    for (const auto& row : rows) out += "    " + row + ",\n";
    return out + "}};\n";
  }

 private:
  std::vector<std::string> m_texts;
  std::map<std::vector<std::string>, Slice> m_runs;
  std::vector<json::array> m_scope_lists;
};

constexpr std::string_view prologue = R"(#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/url/url.hpp>

#include <casement/fatal.hpp>
#include <casement/glob.hpp>
#include <casement/manifest.hpp>
#include <casement/semver.hpp>
#include <casement/window_entry.hpp>

namespace {

using namespace std::string_view_literals;

// A run of k_texts.
struct Slice {
  std::uint32_t first;
  std::uint32_t count;
};

struct PermissionRow {
  std::string_view identifier;
  std::string_view description;
  bool has_description;
  Slice commands_allow;
  Slice commands_deny;
  std::int32_t scope_allow;  // scope_list() index, -1 for none
  std::int32_t scope_deny;
};

struct GroupRow {
  std::string_view identifier;
  std::string_view description;
  Slice members;
};

struct ManifestRow {
  std::string_view name;
  GroupRow default_group;
  Slice groups;       // of k_groups
  Slice permissions;  // of k_permissions
  Slice scope_schema; // pairs of k_texts: kind, description
};

struct GrantRow {
  std::string_view key;
  casement::OriginKind origin;
  Slice urls;
  Slice windows;
  Slice webviews;
  std::int64_t scope;  // grant_scopes key, -1 for none
};

struct ScopeRow {
  std::string_view module;
  std::uint64_t id;
  std::int32_t allow;  // scope_list() indexes
  std::int32_t deny;
};

)";

constexpr std::string_view helpers = R"(
std::vector<std::string> texts(Slice s) {
  std::vector<std::string> out;
  out.reserve(s.count);
  for (std::uint32_t i = s.first; i < s.first + s.count; ++i) out.emplace_back(k_texts[i]);
  return out;
}

std::vector<casement::GlobPattern> patterns(Slice s) {
  std::vector<casement::GlobPattern> out;
  out.reserve(s.count);
  for (std::uint32_t i = s.first; i < s.first + s.count; ++i)
    out.push_back(casement::expect(casement::GlobPattern::compile(k_texts[i])));
  return out;
}

casement::PermissionGroup group(const GroupRow& row) {
  return {std::string(row.identifier), std::string(row.description), texts(row.members)};
}

casement::PermissionEntry permission(const PermissionRow& row) {
  casement::PermissionEntry entry;
  entry.identifier = row.identifier;
  if (row.has_description) entry.description = std::string(row.description);
  entry.commands_allow = texts(row.commands_allow);
  entry.commands_deny = texts(row.commands_deny);
  if (row.scope_allow >= 0) entry.scope_allow = scope_list(row.scope_allow);
  if (row.scope_deny >= 0) entry.scope_deny = scope_list(row.scope_deny);
  return entry;
}

void add_manifests(casement::AccessRules& rules) {
  for (const auto& row : k_manifests) {
    casement::PermissionManifest manifest;
    manifest.default_group = group(row.default_group);
    for (std::uint32_t i = row.permissions.first; i < row.permissions.first + row.permissions.count; ++i)
      manifest.permissions.emplace_hint(manifest.permissions.end(),
                                        std::string(k_permissions[i].identifier),
                                        permission(k_permissions[i]));
    for (std::uint32_t i = row.groups.first; i < row.groups.first + row.groups.count; ++i)
      manifest.groups.emplace_hint(manifest.groups.end(), std::string(k_groups[i].identifier),
                                   group(k_groups[i]));
    for (std::uint32_t i = 0; i < row.scope_schema.count; ++i)
      manifest.scope_schema.emplace(k_texts[row.scope_schema.first + 2 * i],
                                    k_texts[row.scope_schema.first + 2 * i + 1]);
    rules.manifests.emplace_hint(rules.manifests.end(), std::string(row.name), std::move(manifest));
  }
}

// Rows come sorted by key, so each key's grants are consecutive and in order.
void add_grants(casement::GrantTable& table, std::span<const GrantRow> rows) {
  for (const auto& row : rows) {
    casement::CommandGrant grant;
    grant.origin.kind = row.origin;
    grant.origin.urls = patterns(row.urls);
    grant.windows = patterns(row.windows);
    grant.webviews = patterns(row.webviews);
    if (row.scope >= 0) grant.scope = static_cast<std::uint64_t>(row.scope);
    table.try_emplace(table.end(), std::string(row.key))->second.push_back(std::move(grant));
  }
}

casement::ScopeLists scope_lists(const ScopeRow& row) {
  return {scope_list(row.allow), scope_list(row.deny)};
}

}  // namespace
)";

std::string icon_table(const std::vector<std::uint8_t>& icon) {
  std::string out =
      "constexpr std::array<std::uint8_t, " + std::to_string(icon.size()) + "> k_icon{{";
  for (std::size_t i = 0; i < icon.size(); ++i) {
    if (i % 16 == 0) out += "\n   ";
    out += " " + std::to_string(icon[i]) + ",";
  }
  return out + "\n}};\n";
}

}  // namespace

std::string emit_manifest_source(const ConfigCode& config, const AccessModel& access,
                                 const std::vector<std::uint8_t>& icon, std::string_view ns,
                                 std::string_view function) {
  Tables tables;
  std::vector<std::string> permission_rows;
  std::vector<std::string> group_rows;
  std::vector<std::string> manifest_rows;
  for (const auto& [name, m] : access.manifests) {
    Slice permissions{permission_rows.size(), m.permissions.size()};
    for (const auto& [id, p] : m.permissions) permission_rows.push_back(tables.permission_row(p));
    Slice groups{group_rows.size(), m.groups.size()};
    for (const auto& [id, g] : m.groups) group_rows.push_back(tables.group_row(g));
    std::vector<std::string> schema;
    for (const auto& [kind, description] : m.scope_schema) {
      schema.push_back(kind);
      schema.push_back(description);
    }
    Slice schema_slice = tables.texts(schema);
    schema_slice.count /= 2;
    manifest_rows.push_back("{" + sv_literal(name) + ", " + tables.group_row(m.default_group) +
                            ", " + groups.text() + ", " + permissions.text() + ", " +
                            schema_slice.text() + "}");
  }

  auto grant_rows = [&](const std::map<std::string, std::vector<Grant>>& table) {
    std::vector<std::string> rows;
    for (const auto& [key, grants] : table)
      for (const auto& g : grants) rows.push_back(tables.grant_row(key, g));
    return rows;
  };
  auto grants = grant_rows(access.grant_table);
  auto denials = grant_rows(access.denial_table);

  std::vector<std::string> module_scope_rows;
  for (const auto& [module, lists] : access.module_scopes)
    module_scope_rows.push_back("{" + sv_literal(module) + ", 0, " + tables.scope(lists.allow) +
                                ", " + tables.scope(lists.deny) + "}");
  std::vector<std::string> grant_scope_rows;
  for (const auto& [id, lists] : access.grant_scopes)
    grant_scope_rows.push_back("{\"\"sv, " + std::to_string(id) + "u, " +
                               tables.scope(lists.allow) + ", " + tables.scope(lists.deny) + "}");

  std::string out = "// Generated by casement_manifest_gen; do not edit.\n";
  out += prologue;
  out += tables.text_table();
  out += Tables::array("PermissionRow", "k_permissions", permission_rows);
  out += Tables::array("GroupRow", "k_groups", group_rows);
  out += Tables::array("ManifestRow", "k_manifests", manifest_rows);
  out += Tables::array("GrantRow", "k_grants", grants);
  out += Tables::array("GrantRow", "k_denials", denials);
  out += Tables::array("ScopeRow", "k_module_scopes", module_scope_rows);
  out += Tables::array("ScopeRow", "k_grant_scopes", grant_scope_rows);
  out += icon_table(icon);
  out += "\n" + tables.scope_function();
  out += helpers;

  out += "\nnamespace " + std::string(ns) + " {\n\n";
  out += "casement::AppManifest " + std::string(function) +
         "(const casement::AssetStore& assets) {\n  casement::AppManifest m;\n";
  out += config.identity;
  out += config.windows;
  out += config.settings;
  out += config.package;
  out +=
      "  add_manifests(m.access);\n"
      "  add_grants(m.access.grant_table, k_grants);\n"
      "  for (const auto& row : k_module_scopes)\n"
      "    m.access.module_scopes.emplace_hint(m.access.module_scopes.end(), row.module, "
      "scope_lists(row));\n"
      "  add_grants(m.access.denial_table, k_denials);\n"
      "  for (const auto& row : k_grant_scopes)\n"
      "    m.access.grant_scopes.emplace_hint(m.access.grant_scopes.end(), row.id, "
      "scope_lists(row));\n"
      "  m.access.app_permissions_defined = false;\n"
      "  m.default_window_icon = casement::RgbaImage{k_icon, 32, 32};\n"
      "  m.assets = &assets;\n"
      "  return m;\n}\n\n}  // namespace " +
      std::string(ns) + "\n";
  return out;
}

}  // namespace manifest_gen
