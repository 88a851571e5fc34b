/*
 * Pins down the contents of the generated application manifest: its permission tables, the grants
 * resolved from them, the window and the identity settings. The tests read one shared manifest and
 * do not change it. Exact counts and whole lists are compared, so a command or permission that is
 * added, dropped or reordered in the generated data shows up as a failure. Several figures depend
 * on one another across tests, since the grants follow from the default groups and those name
 * entries of the permission manifests.
 */
#include <app_config.hpp>
#include <context.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using casement::AppManifest;

// The manifest is built on first use and kept until the program ends, so references taken from it
// in the tests stay valid.
const AppManifest& manifest() {
  static const AppManifest m = quenmoor::generated_manifest(quenmoor::packed_assets());
  return m;
}

// Keys come out in the map's own iteration order, so comparing with a fixed list checks that order
// as well as the contents.
std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Compiled patterns are compared through their source text, which gives readable output when a
// test fails.
std::vector<std::string> texts_of(const std::vector<casement::GlobPattern>& patterns) {
  std::vector<std::string> texts;
  for (const auto& p : patterns) texts.push_back(p.text());
  return texts;
}

// Every manifest here has the same bare shape: no groups beyond the default one, no scope schema,
// and a default group without a description.
TEST(QuenmoorManifest, HoldsElevenPermissionManifestsWithEveryCommandsPair) {
  const auto& manifests = manifest().access.manifests;
  EXPECT_EQ(keys_of(manifests),
            (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview",
                                      "core:window", "opener"}));
  std::size_t entries = 0;
  std::size_t commands = 0;
  for (const auto& [name, m] : manifests) {
    entries += m.permissions.size();
    for (const auto& [id, p] : m.permissions) commands += p.commands_allow.size();
    EXPECT_TRUE(m.groups.empty()) << name;
    EXPECT_TRUE(m.scope_schema.empty()) << name;
    EXPECT_EQ(m.default_group.identifier, "default") << name;
    EXPECT_EQ(m.default_group.description, "") << name;
  }
  // The two totals hang together: 166 allowed commands, each with an allow and a deny entry, make
  // 332, and `allow-default-urls`, which names no command, makes 333. A new command therefore
  // raises the first figure by two and the second by one.
  EXPECT_EQ(entries, 333u);
  EXPECT_EQ(commands, 166u);
  // `core` has no commands of its own; it exists for its default group, which gathers those of the
  // other core modules.
  EXPECT_TRUE(manifests.at("core").permissions.empty());
}

// The identifier is the command with its underscores turned into hyphens and "allow-" or "deny-"
// put in front: `set_as_app_menu` gives `allow-set-as-app-menu`. Each entry of the pair fills one
// command list and leaves the other empty.
TEST(QuenmoorManifest, PerCommandPermissionsFollowTheNamingRule) {
  const auto& menu = manifest().access.manifests.at("core:menu").permissions;
  const auto& allow = menu.at("allow-set-as-app-menu");
  EXPECT_EQ(allow.identifier, "allow-set-as-app-menu");
  EXPECT_EQ(allow.commands_allow, std::vector<std::string>{"set_as_app_menu"});
  EXPECT_TRUE(allow.commands_deny.empty());
  EXPECT_FALSE(allow.description);
  EXPECT_FALSE(allow.scope_allow);
  EXPECT_FALSE(allow.scope_deny);
  EXPECT_FALSE(allow.version);
  EXPECT_FALSE(allow.platforms);

  const auto& deny = menu.at("deny-set-as-app-menu");
  EXPECT_TRUE(deny.commands_allow.empty());
  EXPECT_EQ(deny.commands_deny, std::vector<std::string>{"set_as_app_menu"});
  EXPECT_FALSE(deny.scope_allow);

  // The shell-version command gets its pair like any other.
  const auto& app = manifest().access.manifests.at("core:app").permissions;
  EXPECT_EQ(app.at("allow-casement-version").commands_allow,
            std::vector<std::string>{"casement_version"});
  EXPECT_EQ(app.at("deny-casement-version").commands_deny,
            std::vector<std::string>{"casement_version"});
}

// Members are compared as vectors, so their order is part of what is checked. A member may be a
// permission of the same manifest or, as in `core`, the default group of another one.
TEST(QuenmoorManifest, DefaultGroupsListTheirMembersInOrder) {
  const auto& manifests = manifest().access.manifests;
  EXPECT_EQ(manifests.at("core").default_group.members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(manifests.at("opener").default_group.members,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  EXPECT_EQ(
      manifests.at("core:app").default_group.members,
      (std::vector<std::string>{"allow-version", "allow-name", "allow-casement-version",
                                "allow-identifier", "allow-bundle-type", "allow-register-listener",
                                "allow-remove-listener", "allow-supports-multiple-windows"}));

  // This permission carries a scope and no commands, so it adds address entries but no row to the
  // grant table.
  const auto& urls = manifests.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allow.empty());
  EXPECT_TRUE(urls.commands_deny.empty());
  ASSERT_TRUE(urls.scope_allow);
  EXPECT_EQ(urls.scope_allow->size(), 4u);
  EXPECT_FALSE(urls.scope_deny);
}

// The table is keyed by module and command, and the module part of a key drops the "core:" that
// the manifest names have.
TEST(QuenmoorManifest, GrantsTheDefaultGroupsToTheMainWindowForLocalContent) {
  const auto& grants = manifest().access.grant_table;
  EXPECT_EQ(grants.size(), 94u);

  std::map<std::string, std::size_t> per_module;
  for (const auto& [key, list] : grants) {
    // The cut below assumes this seven-character prefix, so a key without it must stop the test.
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // In "plugin:opener|open_url" the bar stands at index 13, so 13 - 7 = 6 characters are taken
    // from index 7, which gives "opener".
    per_module[key.substr(7, key.find('|') - 7)]++;
    // Exactly one grant must be present before `front()` is used, as calling it on an empty list
    // is undefined.
    ASSERT_EQ(list.size(), 1u) << key;
    const auto& grant = list.front();
    EXPECT_EQ(grant.origin.kind, casement::OriginKind::local) << key;
    EXPECT_TRUE(grant.origin.urls.empty()) << key;
    EXPECT_EQ(texts_of(grant.windows), std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(grant.windows.front().matches("main"));
    // A pattern without wildcards has to match the whole label, so a window whose label merely
    // begins with "main" gets nothing from this grant.
    EXPECT_FALSE(grant.windows.front().matches("main2"));
    EXPECT_TRUE(grant.webviews.empty()) << key;
    EXPECT_FALSE(grant.scope) << key;
  }
  // The figures add up to the 94 keys above. The opener has two although its default group has
  // three members, because `allow-default-urls` names no command.
  EXPECT_EQ(per_module, (std::map<std::string, std::size_t>{{"app", 8},
                                                            {"event", 4},
                                                            {"image", 5},
                                                            {"menu", 22},
                                                            {"opener", 2},
                                                            {"path", 8},
                                                            {"resources", 1},
                                                            {"tray", 12},
                                                            {"webview", 4},
                                                            {"window", 28}}));

  for (const char* present : {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
                              "plugin:window|inner_size", "plugin:app|casement_version"})
    EXPECT_TRUE(grants.contains(present)) << present;
  // A command can have a permission entry and still be missing here; it takes a member of a
  // granted group to bring it into the table.
  for (const char* absent : {"plugin:window|create", "plugin:webview|create_webview_window",
                             "plugin:opener|open_path", "greet"})
    EXPECT_FALSE(grants.contains(absent)) << absent;
}

// The grants carry no scope number and the table of grant scopes is empty, so the opener's address
// entries have to come through the module scopes.
TEST(QuenmoorManifest, OnlyTheOpenerHasModuleScopes) {
  const auto& access = manifest().access;
  EXPECT_TRUE(access.denial_table.empty());
  EXPECT_TRUE(access.grant_scopes.empty());
  EXPECT_FALSE(access.app_permissions_defined);
  ASSERT_EQ(keys_of(access.module_scopes), std::vector<std::string>{"opener"});
  const auto& opener = access.module_scopes.at("opener");
  std::vector<std::string> urls;
  for (const auto& value : opener.allow) {
    ASSERT_TRUE(value.is_object());
    // One key per entry means that `url` stands alone, with no `app` beside it.
    ASSERT_EQ(value.as_object().size(), 1u);
    urls.emplace_back(value.at("url").as_string());
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny.empty());
}

// The maximum sizes and the x position are optional values and must be unset, which differs from
// being zero.
TEST(QuenmoorManifest, HasOneMainWindowShowingTheHostedApplication) {
  const auto& windows = manifest().config.windows;
  ASSERT_EQ(windows.size(), 1u);
  const auto& w = windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.width, 1100);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 380);
  EXPECT_EQ(w.min_height, 560);
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.max_height);
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.title, app_config::title);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.visible);
  EXPECT_FALSE(w.x);
  // The address is a variant, and std::get throws if it holds another alternative, so the kind is
  // settled first.
  ASSERT_TRUE(std::holds_alternative<boost::urls::url>(w.url));
  const auto& url = std::get<boost::urls::url>(w.url);
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_TRUE(url.has_authority());
  EXPECT_FALSE(url.host().empty());
  // The buffer holds the whole address as text, so this covers the path and query too.
  EXPECT_EQ(url.buffer(), app_config::url);
}

TEST(QuenmoorManifest, IdentityAndSettings) {
  const auto& m = manifest();
  EXPECT_EQ(m.config.product_name, app_config::name);
  EXPECT_EQ(m.config.version, app_config::version);
  EXPECT_EQ(m.config.identifier, app_config::identifier);
  EXPECT_FALSE(m.config.main_binary_name);

  EXPECT_EQ(m.package.name, app_config::name);
  // The configured version text is parsed and compared as a structured version. The next two
  // checks require a plain release number without suffixes.
  EXPECT_EQ(m.package.version, *casement::parse_semver(app_config::version));
  EXPECT_EQ(m.package.version.pre_release, "");
  EXPECT_EQ(m.package.version.build_metadata, "");
  EXPECT_EQ(m.package.authors, app_config::authors);
  EXPECT_EQ(m.package.package_name, app_config::package_name);
  EXPECT_FALSE(m.package.description.empty());

  const auto& s = m.config.security;
  EXPECT_FALSE(s.csp);
  EXPECT_FALSE(s.dev_csp);
  EXPECT_FALSE(s.freeze_prototype);
  // Variants are equal only if they hold the same alternative, so an empty list would not pass for
  // false.
  EXPECT_EQ(s.keep_asset_csp, (std::variant<bool, std::vector<std::string>>{false}));
  EXPECT_FALSE(s.local_file_protocol);
  EXPECT_TRUE(s.local_file_scope.empty());
  EXPECT_EQ(s.isolation, casement::IsolationMode::plain);
  EXPECT_TRUE(s.inline_grants.empty());
  EXPECT_FALSE(s.headers);
  EXPECT_TRUE(m.page_global_modules.empty());
  EXPECT_FALSE(m.config.flags.page_global_api);
  EXPECT_FALSE(m.config.flags.tray_icon);
  EXPECT_TRUE(m.config.plugins.empty());

  EXPECT_EQ(m.config.build.frontend_dir, "../src");
  EXPECT_TRUE(m.config.bundle.active);
  EXPECT_TRUE(m.config.bundle.targets.empty());
  EXPECT_EQ(m.config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png",
                                                             "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(m.config.bundle.publisher);
  EXPECT_FALSE(m.config.bundle.copyright);
  EXPECT_EQ(m.config.bundle.android.min_sdk, 24u);
  EXPECT_FALSE(m.config.bundle.android.version_code);

  EXPECT_EQ(m.default_window_icon.width, 32u);
  EXPECT_EQ(m.default_window_icon.height, 32u);
  // Four bytes per pixel: 32 × 32 × 4 = 4096.
  EXPECT_EQ(m.default_window_icon.rgba.size(), 4096u);
  EXPECT_FALSE(m.app_icon);
  // Comparing pointers shows that the manifest refers to the packed assets themselves and not to a
  // copy, so they have to outlive it.
  EXPECT_EQ(m.assets, &quenmoor::packed_assets());
}

}  // namespace
