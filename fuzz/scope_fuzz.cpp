// The opener's scope and the glob patterns under it. The first line of the input is the address
// or path judged; the second names the application ("=name", anything else none); each further
// line is a scope entry: "a" or "d" (allow, deny), "u" or "p" (address or file entry), the `app`
// member ("-" absent, "n" null, "t" true, "f" false, "s" the text "firefox", else a number), then
// the pattern. A line starting otherwise is an entry of no form.
//
// Properties: a judgement is allowed, refused with its exact text, or an unreadable scope, the
// same for addresses and files; a deny entry never lets anything through; an address or path
// written as a literal pattern is matched by it; "/*" allows exactly the absolute paths that can
// name a file; a file pattern matches what the same address pattern does unless hidden names are
// kept out, which only narrows it; the matcher raises no error for a pattern the syntax check
// accepts.
#include <fnmatch.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "casement/glob.hpp"
#include "check.hpp"
#include "path_pattern.hpp"
#include "scope.hpp"

namespace {

using namespace casement;
using fuzzing::check;
namespace json = boost::json;

std::string_view next_line(std::string_view& text) {
  const auto end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return line;
}

json::value entry_of(std::string_view line) {
  if (line.size() < 3 || (line[1] != 'u' && line[1] != 'p')) return json::value(line.size());
  json::object entry;
  entry[line[1] == 'u' ? "url" : "path"] = json::string(line.substr(3));
  switch (line[2]) {
    case '-':
      break;
    case 'n':
      entry["app"] = nullptr;
      break;
    case 't':
    case 'f':
      entry["app"] = line[2] == 't';
      break;
    case 's':
      entry["app"] = "firefox";
      break;
    default:
      entry["app"] = 7;
  }
  return entry;
}

// `text` as a pattern that matches it and nothing else.
std::string literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']') out += '\\';
    out += c;
  }
  return out;
}

// Whether `path` is absolute and could name a file: each name in it at most NAME_MAX bytes, all
// of it shorter than PATH_MAX.
bool nameable(std::string_view path) {
  if (!path.starts_with('/') || path.size() >= PATH_MAX) return false;
  std::size_t longest = 0, name = 0;
  for (char c : path) {
    name = c == '/' ? 0 : name + 1;
    longest = std::max(longest, name);
  }
  return longest <= NAME_MAX;
}

bool unreadable(const Result<void>& judged) {
  return !judged && judged.error().message.starts_with("error deserializing scope: ");
}

std::string refusal(std::string_view kind, const std::string& target,
                    const std::optional<std::string>& with) {
  return "Not allowed to open " + std::string(kind) + " " + target + (with ? " with " + *with : "");
}

void check_patterns(std::string_view pattern, const std::string& target) {
  const auto glob = GlobPattern::compile(pattern);
  if (!glob) return;
  const int matched = fnmatch(glob->text().c_str(), target.c_str(), 0);
  check(matched == 0 || matched == FNM_NOMATCH, "an accepted pattern raises no matcher error");
  const auto path = opener::PathPattern::compile(pattern);
  check(path.has_value() == pattern.starts_with('/'), "a file pattern is a glob that is absolute");
  if (!path) return;
  const bool plain = path->matches(target, false), dotted = path->matches(target, true);
  check(plain == glob->matches(target), "a file pattern matches as the address pattern does");
  check(!dotted || plain, "keeping hidden names out only narrows a file pattern");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As in the program, where the toolkit sets the user's locale.
  static const bool locale_set = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  check(locale_set, "the UTF-8 locale exists");

  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string target(next_line(input));
  const std::string_view with_line = next_line(input);
  std::optional<std::string> with;
  if (with_line.starts_with('=')) with = std::string(with_line.substr(1));

  ScopeLists lists, without_deny;
  while (!input.empty()) {
    const std::string_view line = next_line(input);
    const json::value entry = entry_of(line);
    if (line.starts_with('d')) {
      lists.deny.push_back(entry);
    } else {
      lists.allow.push_back(entry);
      without_deny.allow.push_back(entry);
    }
    if (const auto* object = entry.if_object())
      for (const char* kind : {"url", "path"})
        if (const auto* pattern = object->if_contains(kind))
          check_patterns(pattern->get_string(), target);
  }

  const auto url = opener::judge_url(lists, target, with);
  check(url || unreadable(url) || url.error().message == refusal("url", target, with),
        "an address is allowed, refused with its text, or the scope is unreadable");
  for (const bool dot : {false, true}) {
    const auto path = opener::judge_path(lists, target, with, dot);
    check(path || unreadable(path) || path.error().message == refusal("path", target, with),
          "a path is allowed, refused with its text, or the scope is unreadable");
    check(unreadable(path) == unreadable(url) &&
              (!unreadable(path) || path.error().message == url.error().message),
          "a scope reads the same for addresses and files");
  }
  if (unreadable(url)) return 0;

  if (url)
    check(opener::judge_url(without_deny, target, with).has_value(),
          "a deny entry never lets an address through");
  if (target.find('\0') != std::string::npos) return 0;

  ScopeLists denied = lists;
  denied.deny.push_back(json::object{{"url", literal(target)}});
  check(!opener::judge_url(denied, target, with), "an address denied by name is refused");
  ScopeLists named;
  named.allow.push_back(json::object{{"url", literal(target)}, {"app", true}});
  check(opener::judge_url(named, target, with).has_value(), "an address allowed by name passes");
  check_patterns(literal(target), target);

  ScopeLists everything;
  everything.allow.push_back(json::object{{"path", "/*"}, {"app", true}});
  check(opener::judge_path(everything, target, with, false).has_value() == nameable(target),
        "\"/*\" allows every absolute path that can name a file, and no other");
  everything.deny.push_back(json::object{{"path", "/*"}});
  check(!opener::judge_path(everything, target, with, false), "\"/*\" denies every path");
  return 0;
}
