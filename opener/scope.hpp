#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <casement/access.hpp>
#include <casement/result.hpp>

// The opener's scope: allow and deny entries, each an address entry {"url": glob, "app": ...}
// or a file entry {"path": glob, "app": ...}. `app` says which named application (the `with`
// of a call) an entry accepts: absent or null none, true any (or none), false never, a text
// only that one. A deny entry without `app` denies whichever application is named.
namespace opener {

// Whether `url` may be opened with `with`: no deny entry matches it and some allow entry does.
// Fails with "error deserializing scope: ..." when an entry fits no form, or with
// "Not allowed to open url <url>[ with <with>]".
casement::Result<void> judge_url(const casement::ScopeLists& scope, const std::string& url,
                                 const std::optional<std::string>& with);

// Whether the file at `path` may be opened with `with`: the absolute `path`, with "." and ".."
// and symbolic links resolved, matches an allowed file pattern and no forbidden one, and some
// allowed file entry accepts `with`. A path that cannot name a file (a name in it longer than
// NAME_MAX bytes, or PATH_MAX bytes or more in all) is refused, as a relative one is. Fails like
// judge_url, with "Not allowed to open path".
casement::Result<void> judge_path(const casement::ScopeLists& scope, const std::string& path,
                                  const std::optional<std::string>& with, bool literal_leading_dot);

// The scope of a call to plug-in `plugin`: the entries of the grants that let it through, then
// the plug-in's own from the access rules.
casement::ScopeLists call_scope(const casement::AccessRules& rules,
                                const std::vector<const casement::CommandGrant*>& grants,
                                std::string_view plugin);

}  // namespace opener
