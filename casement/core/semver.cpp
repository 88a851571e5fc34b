/*
 * Parses version text into a `SemVer`, orders versions by precedence and writes them back as text.
 * `parse_semver` cuts the text into core, pre-release and build parts, has `numeric_part` and
 * `identifiers` check them, and fills the fields only from parts that passed. Comparison splits
 * the pre-release text again with the same `split_dots`, and leaves build metadata out.
 */
#include "casement/semver.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace casement {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// Keeps empty pieces, which the parser rejects: `1..2` gives `1`, an empty view and `2`, and empty
// text gives one empty view. The views point into `text`, which has to outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

Error invalid(std::string_view text, std::string_view why) {
  return Error{"invalid version `" + std::string(text) + "`: " + std::string(why)};
}

// Reads one of the three numeric parts; `name` is used in the error text.
Result<std::uint64_t> numeric_part(std::string_view whole, std::string_view part,
                                   std::string_view name) {
  if (part.empty()) return invalid(whole, std::string(name) + " version is empty");
  if (!all_digits(part)) return invalid(whole, std::string(name) + " version is not a number");
  if (part.size() > 1 && part[0] == '0')
    return invalid(whole, "leading zero in " + std::string(name) + " version");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // `all_digits` has already passed, so what is left to fail is a value above
  // 18446744073709551615, the largest a `std::uint64_t` holds.
  if (ec != std::errc{} || end != part.data() + part.size())
    return invalid(whole, std::string(name) + " version is too large");
  return value;
}

// Checks a dot-separated identifier list; numeric pre-release identifiers may not have
// leading zeros, build identifiers may.
Result<void> identifiers(std::string_view whole, std::string_view list, bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  for (auto id : split_dots(list)) {
    if (id.empty()) return invalid(whole, std::string("empty ") + what + " identifier");
    if (!std::all_of(id.begin(), id.end(), is_identifier_char))
      return invalid(whole, std::string("invalid character in ") + what + " identifier `" +
                                std::string(id) + "`");
    // A lone `0` and the alphanumeric `01a` pass here; `01` does not.
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id))
      return invalid(whole, "leading zero in pre-release identifier `" + std::string(id) + "`");
  }
  return {};
}

// Precedence of two pre-release identifiers: numbers numerically and below alphanumerics,
// alphanumerics in ASCII order. Numbers carry no leading zeros, so length orders them first.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool a_num = all_digits(a);
  bool b_num = all_digits(b);
  if (a_num && b_num) {
    // `9` against `10` is one digit against two, so `9` is less. Nothing is converted to an
    // integer, so numbers of any length compare without overflow.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

// Leaves `build_metadata` out, as `<=>` does, so `1.0.0+a` equals `1.0.0+b`.
bool SemVer::operator==(const SemVer& other) const {
  return major == other.major && minor == other.minor && patch == other.patch &&
         pre_release == other.pre_release;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // Two releases give `true` on both sides and compare equal.
  if (pre_release.empty() || other.pre_release.empty()) {
    // A release ranks above any of its pre-releases.
    return pre_release.empty() <=> other.pre_release.empty();
  }
  auto mine = split_dots(pre_release);
  auto theirs = split_dots(other.pre_release);
  for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
    if (auto c = compare_identifier(mine[i], theirs[i]); c != 0) return c;
  }
  // All shared identifiers are equal, so the shorter list is less: `1.0.0-alpha` comes before
  // `1.0.0-alpha.1`.
  return mine.size() <=> theirs.size();
}

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build_metadata.empty()) text += "+" + build_metadata;
  return text;
}

// `1.2.3-rc.1+a-b` is cut at the `+` into `1.2.3-rc.1` and `a-b`, then at the first `-` into
// `1.2.3` and `rc.1`. Every error quotes the whole text, not the failing part alone.
Result<SemVer> parse_semver(std::string_view text) {
  std::string_view core = text;
  std::string_view pre;
  std::string_view build;
  // The flags tell `1.0.0-` from `1.0.0`: the first has a pre-release part that is empty, and
  // `identifiers` rejects it.
  bool has_pre = false;
  bool has_build = false;
  // Build metadata may itself contain "-", so it is cut off before the pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }

  auto parts = split_dots(core);
  if (parts.size() != 3) return invalid(text, "expected major.minor.patch");
  SemVer version;
  static constexpr std::string_view names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = numeric_part(text, parts[i], names[i]);
    if (!value) return value.error();
    *fields[i] = *value;
  }
  if (has_pre) {
    if (auto ok = identifiers(text, pre, true); !ok) return ok.error();
    version.pre_release = std::string(pre);
  }
  if (has_build) {
    if (auto ok = identifiers(text, build, false); !ok) return ok.error();
    version.build_metadata = std::string(build);
  }
  return version;
}

}  // namespace casement
