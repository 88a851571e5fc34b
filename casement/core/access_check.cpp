/*
 * Decides whether a command may be called from a given origin, window and webview, and hands back
 * the grants that allow it. The denial table is consulted first, then the grants under the same
 * key are filtered by origin and by label. An empty optional means refusal, so a returned list
 * holds at least one grant.
 */
#include "core/access_check.hpp"

#include <algorithm>
#include <string>

namespace casement {
namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](const GlobPattern& p) { return p.matches(text); });
}

bool origin_matches(const GrantOrigin& grant, const CallOrigin& origin) {
  if (grant.kind != origin.kind) return false;
  // A local grant needs no URL pattern; for the other kinds the caller's address must match one.
  if (grant.kind == OriginKind::local) return true;
  return any_matches(grant.urls, origin.address.buffer());
}

}  // namespace

std::optional<std::vector<CommandGrant>> resolve_access(const AccessRules& rules,
                                                        std::string_view key,
                                                        const CallOrigin& origin,
                                                        std::string_view window,
                                                        std::string_view webview) {
  const std::string k(key);
  // A denial wins whatever windows and origins it names.
  if (rules.denial_table.contains(k)) return std::nullopt;
  const auto it = rules.grant_table.find(k);
  if (it == rules.grant_table.end()) return std::nullopt;

  std::vector<CommandGrant> passed;
  for (const CommandGrant& grant : it->second) {
    if (!origin_matches(grant.origin, origin)) continue;
    // One matching label is enough: a grant for window "main" covers a webview of another name
    // inside it. A grant with both lists empty passes nothing.
    if (any_matches(grant.webviews, webview) || any_matches(grant.windows, window))
      passed.push_back(grant);
  }
  if (passed.empty()) return std::nullopt;
  return passed;
}

}  // namespace casement
