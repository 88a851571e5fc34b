/*
 * Translates the JSON app configuration into C++ statements that fill `m.config` and `m.package`.
 * Tables of Field pair each JSON key with a member and a converter; emit_fields walks a table and
 * writes one assignment per key present, descending into nested groups. Converters check a value
 * while spelling it as an expression, so a bad setting stops generation instead of surfacing in
 * the generated code. read_config runs the tables section by section and returns the text in
 * separate parts. The package part reads `m.config.product_name`, so the identity part must run
 * before it in the generated code.
 */
#include "config.hpp"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include <boost/url/parse.hpp>

#include "casement/semver.hpp"
#include "casement/window_entry.hpp"
#include "cpp_text.hpp"
#include "json_input.hpp"

namespace manifest_gen {
namespace {

// Turns a JSON value into the C++ expression assigned to one member.
using Convert = std::string (*)(const Node&);

// One configuration key: the member it sets, and how its value is spelled; `nested` marks a
// sub-object whose keys are members of `member`.
struct Field {
  std::string_view key;
  // Empty for a group that is checked but not emitted. Inside such a group the rows leave it empty
  // too, since check_fields does not look at it.
  std::string_view member;
  // Null means the row is a group, which emit_fields handles through `nested`.
  Convert convert = nullptr;
  // Only a view, so the table it points to must be declared earlier and live as long as this one;
  // the namespace-scope arrays below do.
  std::span<const Field> nested = {};
};

// This and the converters after it return C++ source text, not the value itself, and the caller
// places it to the right of `=`.
std::string text(const Node& n) { return string_expr(n.text()); }
std::string boolean(const Node& n) { return n.boolean() ? "true" : "false"; }
std::string number(const Node& n) { return double_literal(n.number()); }
// The suffix makes the literal unsigned: 24 is written as `24u`.
std::string u32(const Node& n) { return std::to_string(n.u32()) + "u"; }

// The type is spelled out so that the expression stands on its own wherever it is placed; an empty
// list gives `std::vector<std::string>{}`.
std::string text_list(const Node& n) {
  std::string out = "std::vector<std::string>{";
  const char* separator = "";
  for (const auto& item : n.text_list()) {
    out += separator + string_expr(item);
    separator = ", ";
  }
  return out + "}";
}

std::string text_map(const Node& n) {
  std::string out = "std::map<std::string, std::string>{";
  const char* separator = "";
  for (const auto& [key, value] : n.object()) {
    out += separator;
    // The value is fetched again as a Node so that the text converter can take it.
    out += "{" + string_expr(key) + ", " + text(*n.member(key)) + "}";
    separator = ", ";
  }
  return out + "}";
}

// An optional member: null leaves it empty, anything else goes through `C`.
template <Convert C>
std::string optional(const Node& n) {
  // Null is not the same as leaving the key out: null emits an assignment of `std::nullopt`, which
  // replaces the member's default, while a missing key emits nothing. C is a template parameter so
  // that each use is a plain function that fits Convert.
  return n.is_null() ? "std::nullopt" : C(n);
}

// Matches exactly, including case, and returns the C++ expression paired with the name. For the
// theme `blue` the message ends in `expected one of light, dark`. There is no return after the
// failure, so this relies on fail not coming back.
std::string choice(const Node& n,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> names) {
  auto value = n.text();
  for (const auto& [name, expr] : names)
    if (value == name) return std::string(expr);
  std::string known;
  for (const auto& [name, expr] : names) known += (known.empty() ? "" : ", ") + std::string(name);
  n.fail("unknown value `" + value + "` (expected one of " + known + ")");
}

std::string window_url(const Node& n) {
  auto value = n.text();
  // Parsed here only to check the address; the result is dropped, and the generated code parses
  // the same text again when it runs.
  if (auto parsed = casement::parse_window_url(value); !parsed) n.fail(parsed.error().message);
  return "casement::expect(casement::parse_window_url(" + sv_literal(value) + "))";
}

// A file of the built-in pages, by its absolute path ("/offline.html"), without query or fragment.
std::string built_in_page(const Node& n) {
  auto value = n.text();
  if (!value.starts_with('/'))
    n.fail("`" + value + "` is no built-in page: it must start with \"/\"");
  // A backslash is a path separator for std::filesystem on Windows, so it could hide extra parts
  // from the split at `/` below.
  if (value.find_first_of("?#\\") != std::string::npos)
    n.fail("`" + value + "` is no built-in page: a path has no query, fragment or backslash");
  // Covers `/` alone as well. The loop below would also refuse such a value, as having an empty
  // last part, but this message is more exact.
  if (value.ends_with('/')) n.fail("`" + value + "` is no built-in page: it names a folder");
  // Visits the parts between slashes. For `/a/b.html`, of 9 characters, start 1 gives `a`, start 3
  // gives `b.html`, because min turns the failed search into 9, and start 10 ends the loop.
  // Refusing `..` keeps the path from climbing out of the folder that check_page_exists joins it
  // to.
  for (std::size_t start = 1; start <= value.size();) {
    auto end = std::min(value.find('/', start), value.size());
    auto segment = std::string_view(value).substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..")
      n.fail("`" + value + "` is no built-in page: empty, \".\" and \"..\" parts are not allowed");
    start = end + 1;
  }
  return string_expr(value);
}

std::string proxy_url(const Node& n) {
  auto value = n.text();
  // An absolute URI needs a scheme and has no fragment. The boost::urls::url constructor in the
  // generated code throws on text it cannot parse, so checking here brings that failure forward to
  // generation.
  if (auto parsed = boost::urls::parse_absolute_uri(value); !parsed)
    n.fail("invalid proxy address `" + value + "`: " + parsed.error().message());
  return "boost::urls::url(" + sv_literal(value) + ")";
}

// Takes either a switch or a margin. `true` gives `casement::PreventOverflow{true}`; an object
// must have both sizes, and 10 by 20 gives `.width = 10u, .height = 20u`.
std::string prevent_overflow(const Node& n) {
  if (n.value().is_bool()) return "casement::PreventOverflow{" + boolean(n) + "}";
  n.only_keys({"width", "height"});
  return "casement::PreventOverflow{casement::OverflowMargin{.width = " + u32(n.required("width")) +
         ", .height = " + u32(n.required("height")) + "}}";
}

std::string theme(const Node& n) {
  return choice(n, {{"light", "casement::Theme::light"}, {"dark", "casement::Theme::dark"}});
}

std::string title_bar_style(const Node& n) {
  return choice(n, {{"visible", "casement::TitleBarStyle::visible"},
                    {"transparent", "casement::TitleBarStyle::transparent"},
                    {"overlay", "casement::TitleBarStyle::overlay"}});
}

std::string background_throttling(const Node& n) {
  return choice(n, {{"disabled", "casement::BackgroundThrottling::disabled"},
                    {"suspend", "casement::BackgroundThrottling::suspend"},
                    {"throttle", "casement::BackgroundThrottling::throttle"}});
}

std::string scroll_bar_style(const Node& n) {
  // `default` is a C++ keyword, so the enumerator cannot have the same name as the JSON value.
  return choice(n, {{"default", "casement::ScrollBarStyle::default_style"},
                    {"fluentOverlay", "casement::ScrollBarStyle::fluent_overlay"}});
}

std::string isolation(const Node& n) {
  return choice(n, {{"plain", "casement::IsolationMode::plain"},
                    {"isolated", "casement::IsolationMode::isolated"}});
}

std::string position(const Node& n) {
  n.only_keys({"x", "y"});
  return "casement::LogicalPosition{.x = " + number(n.required("x")) +
         ", .y = " + number(n.required("y")) + "}";
}

// Returns -1 for anything that is no hex digit; colour tests for that before it combines two
// digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A colour as [r, g, b], [r, g, b, a] or "#rrggbb" / "#rrggbbaa"; alpha defaults to opaque.
std::string colour(const Node& n) {
  // The last entry is the alpha used when the value gives only three channels.
  unsigned channels[4] = {0, 0, 0, 255};
  if (n.value().is_string()) {
    auto value = n.text();
    // Length is tested before the first character is read, so an empty text is refused here. Both
    // allowed lengths are odd, which keeps value[i + 1] in range in the loop.
    if ((value.size() != 7 && value.size() != 9) || value[0] != '#') n.fail("expected a colour");
    for (std::size_t i = 1; i < value.size(); i += 2) {
      int high = hex_digit(value[i]);
      int low = hex_digit(value[i + 1]);
      if (high < 0 || low < 0) n.fail("expected a colour");
      // i runs over 1, 3, 5 and 7, so i / 2 is the channel 0 to 3. `#ff8000` gives 15 * 16 + 15 =
      // 255, then 128 and 0, with alpha left at 255.
      channels[i / 2] = static_cast<unsigned>(high * 16 + low);
    }
  } else {
    auto items = n.elements();
    // Besides checking the form, this keeps the loop within the four channels.
    if (items.size() != 3 && items.size() != 4) n.fail("expected a colour of 3 or 4 bytes");
    for (std::size_t i = 0; i < items.size(); ++i) channels[i] = items[i].byte();
  }
  return "casement::Rgba{" + std::to_string(channels[0]) + ", " + std::to_string(channels[1]) +
         ", " + std::to_string(channels[2]) + ", " + std::to_string(channels[3]) + "}";
}

std::string window_effects(const Node& n) {
  n.only_keys({"effects", "state", "radius", "color"});
  // The result is a single expression that names each member, so a missing key needs a spelling of
  // its own: `{}` for the list, `std::nullopt` for the others.
  auto part = [&](std::string_view key, Convert convert, std::string_view none) {
    auto member = n.member(key);
    return member ? convert(*member) : std::string(none);
  };
  // C++ requires designated initializers in declaration order, so these must follow the order of
  // WindowEffects' members.
  return "casement::WindowEffects{.effects = " + part("effects", text_list, "{}") +
         ", .state = " + part("state", optional<text>, "std::nullopt") +
         ", .radius = " + part("radius", optional<number>, "std::nullopt") +
         ", .color = " + part("color", optional<colour>, "std::nullopt") + "}";
}

std::string path(const Node& n) { return "std::filesystem::path(" + sv_literal(n.text()) + ")"; }

std::string data_store_identifier(const Node& n) {
  auto items = n.elements();
  // The count must match the array type below: too few values would compile and leave the rest
  // zero.
  if (items.size() != 16) n.fail("expected 16 bytes");
  std::string out = "std::array<std::uint8_t, 16>{";
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i ? ", " : "") + std::to_string(items[i].byte());
  return out + "}";
}

// Emits either `true` or `false` or a vector expression, so the member assigned must accept both.
std::string keep_asset_csp(const Node& n) {
  if (n.value().is_bool()) return boolean(n);
  return text_list(n);
}

// WindowEntry's keys, in its declared order.
constexpr Field window_fields[] = {
    {"label", "label", text},
    {"create", "create", boolean},
    {"url", "url", window_url},
    {"userAgent", "user_agent", optional<text>},
    {"dragDropEnabled", "drag_drop_enabled", boolean},
    {"center", "center", boolean},
    {"x", "x", optional<number>},
    {"y", "y", optional<number>},
    {"width", "width", number},
    {"height", "height", number},
    {"minWidth", "min_width", optional<number>},
    {"minHeight", "min_height", optional<number>},
    {"maxWidth", "max_width", optional<number>},
    {"maxHeight", "max_height", optional<number>},
    {"preventOverflow", "prevent_overflow", optional<prevent_overflow>},
    {"resizable", "resizable", boolean},
    {"maximizable", "maximizable", boolean},
    {"minimizable", "minimizable", boolean},
    {"closable", "closable", boolean},
    {"title", "title", text},
    {"fullscreen", "fullscreen", boolean},
    {"focus", "focus", boolean},
    {"focusable", "focusable", boolean},
    {"transparent", "transparent", boolean},
    {"maximized", "maximized", boolean},
    {"visible", "visible", boolean},
    {"decorations", "decorations", boolean},
    {"alwaysOnBottom", "always_on_bottom", boolean},
    {"alwaysOnTop", "always_on_top", boolean},
    {"visibleOnAllWorkspaces", "visible_on_all_workspaces", boolean},
    {"contentProtected", "content_protected", boolean},
    {"skipTaskbar", "skip_taskbar", boolean},
    {"windowClassname", "window_classname", optional<text>},
    {"theme", "theme", optional<theme>},
    {"titleBarStyle", "title_bar_style", title_bar_style},
    {"trafficLightPosition", "traffic_light_position", optional<position>},
    {"hiddenTitle", "hidden_title", boolean},
    {"acceptFirstMouse", "accept_first_mouse", boolean},
    {"tabbingIdentifier", "tabbing_identifier", optional<text>},
    {"additionalBrowserArgs", "additional_browser_args", optional<text>},
    {"shadow", "shadow", boolean},
    {"windowEffects", "window_effects", optional<window_effects>},
    {"incognito", "incognito", boolean},
    {"parent", "parent", optional<text>},
    {"proxyUrl", "proxy_url", optional<proxy_url>},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", boolean},
    {"browserExtensionsEnabled", "browser_extensions_enabled", boolean},
    {"useHttpsScheme", "use_https_scheme", boolean},
    {"devtools", "devtools", optional<boolean>},
    {"backgroundColor", "background_color", optional<colour>},
    {"backgroundThrottling", "background_throttling", optional<background_throttling>},
    {"javascriptDisabled", "javascript_disabled", boolean},
    {"allowLinkPreview", "allow_link_preview", boolean},
    {"disableInputAccessoryView", "disable_input_accessory_view", boolean},
    {"dataDirectory", "data_directory", optional<path>},
    {"dataStoreIdentifier", "data_store_identifier", optional<data_store_identifier>},
    {"scrollBarStyle", "scroll_bar_style", scroll_bar_style},
    {"activityName", "activity_name", optional<text>},
    {"createdByActivityName", "created_by_activity_name", optional<text>},
    {"requestedBySceneIdentifier", "requested_by_scene_identifier", optional<text>},
    {"generalAutofillEnabled", "general_autofill_enabled", boolean},
    {"loadFailedPage", "load_failed_page", built_in_page},
};

// As in the other tables, the rows decide which keys are accepted and in what order the
// assignments appear. A new setting needs a row here, a member in the target struct, and a
// converter whose text can be assigned to that member.
constexpr Field security_fields[] = {
    {"csp", "csp", optional<text>},
    {"devCsp", "dev_csp", optional<text>},
    {"freezePrototype", "freeze_prototype", boolean},
    {"keepAssetCsp", "keep_asset_csp", keep_asset_csp},
    {"localFileProtocol", "local_file_protocol", boolean},
    {"localFileScope", "local_file_scope", text_list},
    {"isolation", "isolation", isolation},
    {"inlineGrants", "inline_grants", text_list},
    {"headers", "headers", optional<text_map>},
};

constexpr Field flag_fields[] = {
    {"pageGlobalApi", "page_global_api", boolean},
    {"privateWindowApi", "private_window_api", boolean},
    {"desktopAppId", "desktop_app_id", boolean},
    {"trayIcon", "tray_icon", optional<text>},
};

// For `features`, null gives `std::nullopt` and `[]` gives an empty vector, so the two remain
// distinct in the manifest.
constexpr Field build_fields[] = {
    {"frontendDir", "frontend_dir", text},
    {"devUrl", "dev_url", optional<text>},
    {"beforeDevCommand", "before_dev_command", optional<text>},
    {"beforeBuildCommand", "before_build_command", optional<text>},
    {"beforeBundleCommand", "before_bundle_command", optional<text>},
    {"features", "features", optional<text_list>},
    {"removeUnusedCommands", "remove_unused_commands", boolean},
    {"additionalWatchFolders", "additional_watch_folders", text_list},
    {"runner", "runner", optional<text>},
};

// Used through a span in bundle_fields, so it has to be declared before that table.
constexpr Field android_fields[] = {
    {"minSdk", "min_sdk", u32},
    {"versionCode", "version_code", optional<u32>},
    {"autoIncrementVersionCode", "auto_increment_version_code", boolean},
};

// What the Linux build reads from the config (tools/cmake/AppConfig.cmake): checked here as every
// other key is, but no part of the manifest, since nothing reads it at run time. An empty member
// marks such a group.
constexpr Field linux_fields[] = {
    {"summary", "", text},     {"description", "", text}, {"category", "", text},
    {"publisher", "", text},   {"releaseDate", "", text}, {"executable", "", text},
    {"packageName", "", text}, {"section", "", text},
};

// The last two rows are groups: `android` has a member, so its keys are emitted below
// `m.config.bundle.android`, while `linux` has none and is only checked. Keys are matched per
// level, so `publisher` and `category` can be valid both here and inside `linux`.
constexpr Field bundle_fields[] = {
    {"active", "active", boolean},
    {"targets", "targets", text_list},
    {"updaterArtifacts", "updater_artifacts", boolean},
    {"icons", "icons", text_list},
    {"publisher", "publisher", optional<text>},
    {"homepage", "homepage", optional<text>},
    {"copyright", "copyright", optional<text>},
    {"license", "license", optional<text>},
    {"licenseFile", "license_file", optional<text>},
    {"category", "category", optional<text>},
    {"shortDescription", "short_description", optional<text>},
    {"longDescription", "long_description", optional<text>},
    {"resources", "resources", text_list},
    {"fileAssociations", "file_associations", text_list},
    {"externalBin", "external_bin", text_list},
    {"useLocalToolsDir", "use_local_tools_dir", boolean},
    {"android", "android", nullptr, android_fields},
    {"linux", "", nullptr, linux_fields},
};

// These go straight into `m.config`, where `name` becomes `product_name`. The version is written
// as plain text here; read_config checks it and also emits it in parsed form for the package.
constexpr Field product_fields[] = {
    {"name", "product_name", text},       {"version", "version", text},
    {"identifier", "identifier", text},   {"mainBinaryName", "main_binary_name", optional<text>},
    {"schema", "schema", optional<text>},
};

// `name` sets `package_name`, because read_config fills `m.package.name` from the product name.
constexpr Field package_fields[] = {
    {"authors", "authors", text},
    {"name", "package_name", text},
    {"description", "description", text},
};

// Runs before a level is converted, so a misspelled key stops the build instead of silently
// leaving a default in place.
void reject_unknown_keys(const Node& n, std::span<const Field> fields) {
  // No structured binding here: clang 14, which builds the fuzz preset, cannot capture one.
  for (const auto& member : n.object()) {
    const std::string_view key = member.key();
    auto known =
        std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.key == key; });
    if (!known) n.member(key)->fail("unknown key");
  }
}

// Checks a group the manifest leaves out: its keys are known and their values of the right kind.
void check_fields(const Node& n, std::span<const Field> fields) {
  reject_unknown_keys(n, fields);
  // The converters are called for their checks and their text is dropped. Each row must have a
  // converter, as this calls it without testing for null and does not descend into groups.
  for (const auto& field : fields)
    if (auto value = n.member(field.key)) field.convert(*value);
}

// Emits "target.member = value;" for each key present, in the order of `fields`; keys left
// out keep the member's C++ default. `replace` may stand in for one key's value.
void emit_fields(std::string& out, const Node& n, std::span<const Field> fields,
                 const std::string& target, const std::string& indent,
                 std::optional<std::pair<std::string_view, std::string>> replace = std::nullopt) {
  reject_unknown_keys(n, fields);
  for (const auto& field : fields) {
    std::string member = target + "." + std::string(field.member);
    // Comes before the lookup, so the replacement is written even if the key is absent; if it is
    // present, its own value is not converted.
    if (replace && replace->first == field.key) {
      out += indent + member + " = " + replace->second + ";\n";
      continue;
    }
    auto value = n.member(field.key);
    if (!value) continue;
    // Must be tested first: such a row has no converter either and would otherwise be taken for a
    // nested group to emit.
    if (field.member.empty()) {
      check_fields(*value, field.nested);
    } else if (field.convert) {
      out += indent + member + " = " + field.convert(*value) + ";\n";
    } else {
      // The member path becomes the new target, so `minSdk` 24 under `android` ends up as
      // `m.config.bundle.android.min_sdk = 24u;`. The replacement is not passed on and applies to
      // the outer level only.
      emit_fields(out, *value, field.nested, member, indent);
    }
  }
}

// The page a window shows when its page fails to load must be one of the built-in files.
void check_page_exists(const Node& window, const std::optional<std::filesystem::path>& assets) {
  auto page = window.member("loadFailedPage");
  if (!page || !assets) return;
  // The page starts with `/`, and joining a rooted path with operator/ would discard the assets
  // folder; relative_path drops the root, so `ui` and `/offline.html` give `ui/offline.html`.
  const auto file = *assets / std::filesystem::path(page->text()).relative_path();
  if (!std::filesystem::is_regular_file(file))
    page->fail("`" + page->text() + "` is no file of the built-in pages in " + assets->string());
}

// Writes one block per window, in list order. In here `window_url` is the parameter, the address
// meant for the window `main`, and hides the converter of that name.
std::string emit_windows(const Node& list, const std::optional<std::string>& window_url,
                         const std::optional<std::filesystem::path>& assets) {
  std::string out;
  bool replaced = false;
  for (const auto& window : list.elements()) {
    auto label_node = window.member("label");
    // A window without a label is judged by the label a default WindowEntry has, which is also
    // what the generated code leaves in place.
    std::string label = label_node ? label_node->text() : casement::WindowEntry{}.label;
    std::optional<std::pair<std::string_view, std::string>> replace;
    if (window_url && label == "main") {
      replace.emplace(
          "url", "casement::expect(casement::parse_window_url(" + sv_literal(*window_url) + "))");
      replaced = true;
    }
    // Each window gets its own braces, so every block can declare a variable `w`.
    out += "  {\n    casement::WindowEntry w;\n";
    emit_fields(out, window, window_fields, "w", "    ", replace);
    // Comes after emit_fields, whose converter has by then made sure that the page is a plain path
    // starting with `/`.
    check_page_exists(window, assets);
    out += "    m.config.windows.push_back(std::move(w));\n  }\n";
  }
  // An address that found no window is an error, so that it is not dropped unnoticed.
  if (window_url && !replaced)
    throw BuildError(
        "a window address was given for the window `main`, but no window has that label");
  return out;
}

}  // namespace

ConfigCode read_config(const std::filesystem::path& file,
                       const std::optional<std::string>& window_url,
                       const std::optional<std::filesystem::path>& assets) {
  auto json = read_json_file(file);
  auto root = Node::root(json, file);
  root.only_keys(
      {"product", "package", "windows", "security", "flags", "build", "bundle", "plugins"});

  ConfigCode code;
  auto product = root.required("product");
  // emit_fields skips missing keys without a word, so the mandatory ones are asked for here first.
  for (auto key : {"name", "version", "identifier"}) product.required(key);
  auto version = product.required("version").text();
  // The product table treats the version as ordinary text, so its form is checked here, before
  // anything is emitted.
  if (auto parsed = casement::parse_semver(version); !parsed)
    product.required("version").fail(parsed.error().message);
  emit_fields(code.identity, product, product_fields, "m.config", "  ");

  if (auto windows = root.member("windows")) {
    code.windows = emit_windows(*windows, window_url, assets);
  } else if (window_url) {
    throw BuildError(
        "a window address was given for the window `main`, but no window has that label");
  }

  struct Section {
    const char* key;
    std::span<const Field> fields;
    const char* target;
  };
  // The order of the generated settings is fixed by this list, not by the config file. A section
  // left out emits nothing and keeps its defaults.
  for (const Section& section : {Section{"security", security_fields, "m.config.security"},
                                 Section{"flags", flag_fields, "m.config.flags"},
                                 Section{"build", build_fields, "m.config.build"},
                                 Section{"bundle", bundle_fields, "m.config.bundle"}}) {
    if (auto node = root.member(section.key))
      emit_fields(code.settings, *node, section.fields, section.target, "  ");
  }
  if (auto plugins = root.member("plugins")) {
    // Plug-in settings have no table: each value is passed on whole as JSON, and its keys are not
    // checked here.
    for (const auto& [name, value] : plugins->object())
      code.settings +=
          "  m.config.plugins.emplace(" + string_expr(name) + ", " + json_expr(value) + ");\n";
  }

  // These two lines are emitted even without a `package` section. The version is the text that
  // passed parse_semver above, so expect meets input already known to parse.
  code.package =
      "  m.package.name = m.config.product_name;\n"
      "  m.package.version = casement::expect(casement::parse_semver(" +
      sv_literal(version) + "));\n";
  if (auto package = root.member("package"))
    emit_fields(code.package, *package, package_fields, "m.package", "  ");
  return code;
}

}  // namespace manifest_gen
