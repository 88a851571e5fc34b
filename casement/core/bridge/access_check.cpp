/*
 * Narrows the grants filed under a command's key to those that fit one call. A denial of the key
 * ends the search at once; otherwise a grant must fit the call's origin and then its web view or
 * window.
 */
#include "core/bridge/access_check.hpp"

#include <algorithm>

namespace casement {
namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](const GlobPattern& p) { return p.matches(text); });
}

// The kinds must agree before anything else, so a grant for local pages does not cover a remote
// one. URL patterns count for remote grants alone.
bool origin_matches(const GrantOrigin& grant, const CallOrigin& origin) {
  if (grant.kind != origin.kind) return false;
  if (grant.kind == OriginKind::local) return true;
  return any_matches(grant.urls, origin.address.buffer());
}

}  // namespace

std::vector<const CommandGrant*> resolve_access(const AccessRules& rules, std::string_view key,
                                                const CallOrigin& origin, std::string_view window,
                                                std::string_view webview) {
  std::vector<const CommandGrant*> passed;
  // A denial wins whatever windows and origins it names.
  if (rules.denial_table.contains(key)) return passed;
  const auto it = rules.grant_table.find(key);
  if (it == rules.grant_table.end()) return passed;

  for (const CommandGrant& grant : it->second) {
    if (!origin_matches(grant.origin, origin)) continue;
    // One matching label is enough, in either list. A grant whose two lists are both empty matches
    // nothing.
    if (any_matches(grant.webviews, webview) || any_matches(grant.windows, window))
      passed.push_back(&grant);
  }
  return passed;
}

}  // namespace casement
