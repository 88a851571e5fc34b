/*
 * Drives one path module through its command interface: each case sends a command name with JSON
 * arguments and compares the returned text with the expected JSON or error text. The first three
 * tests need no directory facts and build the module from an empty DirectoryFacts. The directory
 * tests share one set of facts and first shape the process environment through Environment, which
 * restores it when the test ends. They set the variables before they build the module, so the
 * answers hold whether it reads them at construction or at the call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "module_call.hpp"
#include "path_module.hpp"

namespace casement::modules {
namespace {

using test::call_module_text;

// The command and its arguments point at string literals and are not owned. The expected text is a
// std::string because several cases build it by concatenation, such as a shared error prefix plus
// the detail.
struct Case {
  const char* command;
  const char* args;
  std::string expected;  // the result's JSON, or "error: " and the text
};

// Uses EXPECT rather than ASSERT, so one wrong answer does not hide the cases after it. All cases
// fail at the same source line, hence the command and arguments added to the message to tell them
// apart. The same module answers the whole list in order.
void expect_answers(Plugin& module, std::initializer_list<Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(call_module_text(module, c.command, c.args), c.expected)
        << c.command << " " << c.args;
}

// Paths are worked out as text: the names used here need not exist on disk. A climb above a
// relative start is kept, while one above the root is dropped. For example, in `a/../../b/..` the
// first `..` cancels `a`, the second has nothing left to cancel and stays, and `b` is cancelled by
// the last, which leaves `..`. But `/../../a` gives `/a`.
TEST(PathModule, PathAlgebraFollowsPosixRules) {
  auto module = make_path_module(DirectoryFacts{});
  // join and resolve differ on a later absolute piece: join glues `/b/` on, so `a`, `/b/`, `../c`
  // become `a/c`, while resolve starts again at `/a` and forgets `/x`. Both skip empty pieces.
  // normalize and join keep a trailing slash, so `a/../` becomes `./`, but resolve drops it.
  // basename does not strip an extension that is the whole name, and extname finds none in
  // `.bashrc` or `..x`.
  expect_answers(*module, {
                              {"normalize", R"({"path":""})", R"(".")"},
                              {"normalize", R"({"path":"/"})", R"("/")"},
                              {"normalize", R"({"path":"//a//b/"})", R"("/a/b/")"},
                              {"normalize", R"({"path":"a/./b/../c"})", R"("a/c")"},
                              {"normalize", R"({"path":"a/../../b/.."})", R"("..")"},
                              {"normalize", R"({"path":"../../a"})", R"("../../a")"},
                              {"normalize", R"({"path":"/../../a"})", R"("/a")"},
                              {"normalize", R"({"path":"a/.."})", R"(".")"},
                              {"normalize", R"({"path":"a/../"})", R"("./")"},
                              {"normalize", R"({"path":"é/./ü"})", R"("é/ü")"},
                              {"join", R"({"paths":["a","","/b/","../c"]})", R"("a/c")"},
                              {"join", R"({"paths":["a/","b/"]})", R"("a/b/")"},
                              {"join", R"({"paths":["/","a"]})", R"("/a")"},
                              {"join", R"({"paths":["",""]})", R"(".")"},
                              {"join", R"({"paths":[]})", R"(".")"},
                              {"resolve", R"({"paths":["/a/b","../c/"]})", R"("/a/c")"},
                              {"resolve", R"({"paths":["/x","/a","","b"]})", R"("/a/b")"},
                              {"resolve", R"({"paths":["/a/..","./"]})", R"("/")"},
                              {"dirname", R"({"path":""})", R"(".")"},
                              {"dirname", R"({"path":"/"})", R"("/")"},
                              {"dirname", R"({"path":"a"})", R"(".")"},
                              {"dirname", R"({"path":"/a"})", R"("/")"},
                              {"dirname", R"({"path":"a//b/"})", R"("a")"},
                              {"dirname", R"({"path":"/a/b/c"})", R"("/a/b")"},
                              {"basename", R"({"path":"/a/b.txt"})", R"("b.txt")"},
                              {"basename", R"({"path":"/a/b.txt/","ext":".txt"})", R"("b")"},
                              {"basename", R"({"path":"b.txt","ext":null})", R"("b.txt")"},
                              {"basename", R"({"path":".txt","ext":".txt"})", R"(".txt")"},
                              {"basename", R"({"path":"b.txt","ext":".md"})", R"("b.txt")"},
                              {"basename", R"({"path":"/"})", R"("")"},
                              {"basename", R"({"path":""})", R"("")"},
                              {"extname", R"({"path":"a.tar.gz"})", R"(".gz")"},
                              {"extname", R"({"path":"/x/a.b/"})", R"(".b")"},
                              {"extname", R"({"path":"a."})", R"(".")"},
                              {"extname", R"({"path":".bashrc"})", R"("")"},
                              {"extname", R"({"path":"..x"})", R"("")"},
                              {"extname", R"({"path":".."})", R"("")"},
                              {"extname", R"({"path":"dir.d/file"})", R"("")"},
                              {"is_absolute", R"({"path":"/a"})", "true"},
                              {"is_absolute", R"({"path":"a/b"})", "false"},
                              {"is_absolute", R"({"path":""})", "false"},
                          });
}

// With no absolute piece, resolve starts from the working directory of the test process, so the
// expected text is computed at run time instead of being written in a table.
TEST(PathModule, RelativePathsResolveAgainstTheCurrentDirectory) {
  auto module = make_path_module(DirectoryFacts{});
  const std::string cwd = std::filesystem::current_path().native();
  EXPECT_EQ(call_module_text(*module, "resolve", R"({"paths":[]})"), '"' + cwd + '"');
  // The empty piece is skipped and `b/..` cancels itself, which leaves only `a`. When the tests
  // run in the root directory, the prefix must be empty, or the expected text would start with two
  // slashes.
  EXPECT_EQ(call_module_text(*module, "resolve", R"({"paths":["a","","b/.."]})"),
            '"' + (cwd == "/" ? "" : cwd) + "/a\"");
}

// Each refusal names the argument key and the command. For a bad list element the key is still
// `paths`, with no index, as the second elements of the resolve cases show. A wrong type is
// reported together with the value that was found.
TEST(PathModule, BadArgumentsAreRefusedWithTheCoreTexts) {
  auto module = make_path_module(DirectoryFacts{});
  const std::string nul = "a path must not contain a NUL byte";
  expect_answers(
      *module,
      {
          {"normalize", R"({})",
           "error: invalid args `path` for command `normalize`: command normalize missing required "
           "key path"},
          {"dirname", R"({"path":1})",
           "error: invalid args `path` for command `dirname`: invalid type: integer `1`, expected "
           "a "
           "string"},
          {"extname", R"({"path":"a\u0000.txt"})",
           "error: invalid args `path` for command `extname`: " + nul},
          {"join", R"({"paths":"a"})",
           "error: invalid args `paths` for command `join`: invalid type: string \"a\", expected a "
           "sequence"},
          {"resolve", R"({"paths":["a",2]})",
           "error: invalid args `paths` for command `resolve`: invalid type: integer `2`, expected "
           "a "
           "string"},
          {"resolve", R"({"paths":["/a","b\u0000"]})",
           "error: invalid args `paths` for command `resolve`: " + nul},
          {"basename", R"({"path":"a","ext":3})",
           "error: invalid args `ext` for command `basename`: invalid type: integer `3`, expected "
           "a "
           "string"},
      });
  // An unknown command yields no text at all, neither a result nor an error, which is why this is
  // compared with nullopt and not listed in the table above.
  EXPECT_EQ(call_module_text(*module, "home_dir", "{}"), std::nullopt);
}

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
 public:
  // A value of nullopt removes the variable, which is not the same as setting it to an empty
  // string.
  void set(const char* name, std::optional<std::string> value) {
    // Only the first change of a name records the old value. If a test sets HOME twice, the second
    // call must not overwrite the saved original with the test's own first value.
    if (!m_saved.contains(name)) {
      // The text is copied into a std::string before the variable is changed, because the pointer
      // from getenv may no longer be valid after setenv or unsetenv.
      const char* old = std::getenv(name);
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Restoring goes through set itself. Every name in the map is already saved, so set adds nothing
  // to the map while the loop walks over it.
  ~Environment() {
    for (const auto& [name, value] : m_saved) set(name.c_str(), value);
  }

 private:
  // Old value by variable name; nullopt records that the variable was not set, so the destructor
  // removes it again.
  std::map<std::string, std::optional<std::string>> m_saved;
};

// The first value shows up as the folder name in the answers for directories 19 to 23, the second
// is the whole answer for 18.
const DirectoryFacts facts{"org.example.test", "/opt/test/bin"};

TEST(PathModule, DirectoriesFollowTheXdgDefaultsUnderHome) {
  Environment env;
  // The trailing slash is deliberate: the answers must read `/home/ada` and `/home/ada/Desktop`,
  // with neither a slash at the end nor a doubled one.
  env.set("HOME", "/home/ada/");
  // These are cleared so that values from the machine running the tests cannot replace the
  // defaults under test.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
    env.set(name, std::nullopt);
  env.set("XDG_CACHE_HOME", "relative/cache");  // relative: ignored, as the XDG rules say
  auto module = make_path_module(facts);
  // The answers build on each other: 19 is the answer for 11 plus the identifier, 22 is 10 plus
  // the identifier, and 23 is 20 plus `logs`. Directory 15 falls back to `/tmp` without TMPDIR,
  // but 14 has no fallback and must fail.
  expect_answers(
      *module,
      {
          {"resolve_directory", R"({"directory":1})", R"("/home/ada")"},
          {"resolve_directory", R"({"directory":2})", R"("/home/ada/Desktop")"},
          {"resolve_directory", R"({"directory":7})", R"("/home/ada/Public")"},
          {"resolve_directory", R"({"directory":9})", R"("/home/ada/Videos")"},
          {"resolve_directory", R"({"directory":10})", R"("/home/ada/.cache")"},
          {"resolve_directory", R"({"directory":11})", R"("/home/ada/.config")"},
          {"resolve_directory", R"({"directory":12})", R"("/home/ada/.local/share")"},
          {"resolve_directory", R"({"directory":13})", R"("/home/ada/.local/share")"},
          {"resolve_directory", R"({"directory":14})",
           "error: the runtime directory is not available: XDG_RUNTIME_DIR is not set"},
          {"resolve_directory", R"({"directory":15})", R"("/tmp")"},
          {"resolve_directory", R"({"directory":16})", R"("/home/ada/.local/bin")"},
          {"resolve_directory", R"({"directory":17})", R"("/home/ada/.local/share/fonts")"},
          {"resolve_directory", R"({"directory":18})", R"("/opt/test/bin")"},
          {"resolve_directory", R"({"directory":19})", R"("/home/ada/.config/org.example.test")"},
          {"resolve_directory", R"({"directory":20})",
           R"("/home/ada/.local/share/org.example.test")"},
          {"resolve_directory", R"({"directory":21})",
           R"("/home/ada/.local/share/org.example.test")"},
          {"resolve_directory", R"({"directory":22})", R"("/home/ada/.cache/org.example.test")"},
          {"resolve_directory", R"({"directory":23})",
           R"("/home/ada/.local/share/org.example.test/logs")"},
      });
}

TEST(PathModule, DirectoriesFollowTheEnvironmentAndUserDirsFile) {
  Environment env;
  env.set("HOME", "/home/ada");
  // FIXTURES_DIR is a string literal joined to the next one at compile time. The directory has two
  // uses here: it supplies the user-dirs.dirs file and it is the base of the answer for 19.
  env.set("XDG_CONFIG_HOME", FIXTURES_DIR "/path");  // holds user-dirs.dirs
  env.set("XDG_DATA_HOME", "/data/");
  env.set("XDG_CACHE_HOME", "/cache");
  env.set("XDG_RUNTIME_DIR", "/run/user/1000");
  env.set("TMPDIR", "/var/tmp");
  auto module = make_path_module(facts);
  // An entry in the file that is commented out or not allowed must leave the default under HOME,
  // as for 3, 6 and 9. The name for 5 contains double quotes, which come back escaped because the
  // result is JSON.
  expect_answers(
      *module,
      {
          {"resolve_directory", R"({"directory":2})", R"("/home/ada/Desktop")"},
          {"resolve_directory", R"({"directory":3})", R"("/home/ada/Documents")"},  // commented out
          {"resolve_directory", R"({"directory":4})", R"("/home/ada/Incoming")"},
          {"resolve_directory", R"({"directory":5})", R"("/home/ada/Sound \"Archive\"")"},
          {"resolve_directory", R"({"directory":6})", R"("/home/ada/Pictures")"},  // not allowed
          {"resolve_directory", R"({"directory":7})", R"("/srv/share")"},
          {"resolve_directory", R"({"directory":8})", R"("/home/ada")"},
          {"resolve_directory", R"({"directory":9})", R"("/home/ada/Videos")"},  // not allowed
          {"resolve_directory", R"({"directory":12})", R"("/data")"},
          {"resolve_directory", R"({"directory":14})", R"("/run/user/1000")"},
          {"resolve_directory", R"({"directory":15})", R"("/var/tmp")"},
          {"resolve_directory", R"({"directory":17})", R"("/data/fonts")"},
          {"resolve_directory", R"({"directory":19})",
           "\"" FIXTURES_DIR "/path/org.example.test\""},
          {"resolve_directory", R"({"directory":22})", R"("/cache/org.example.test")"},
      });
}

// The extra path is judged after `.` and `..` are worked out, so `a/..` is accepted and lands on
// the directory itself, while `a/../../b` is refused because its second `..` climbs out. An
// absolute path is refused too. Null or empty text for the path means the directory alone.
TEST(PathModule, ResolveDirectoryKeepsTheJoinedPathInside) {
  Environment env;
  env.set("HOME", "/home/ada");
  env.set("XDG_DATA_HOME", std::nullopt);
  // Directory 14 has to be unavailable here, because two cases use it to show which of two errors
  // is reported first.
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  auto module = make_path_module(facts);
  const std::string path_error = "error: invalid args `path` for command `resolve_directory`: ";
  const std::string dir_error = "error: invalid args `directory` for command `resolve_directory`: ";
  // The accepted numbers run from 1 to 23, so 0 and 24 test both edges. 18446744073709551615 is
  // the largest unsigned 64-bit value; it must be printed in full and not wrap to -1. 1.0 is
  // refused for its type although the message prints it as `1`, and null, fine for the path, is
  // refused for the directory.
  expect_answers(
      *module,
      {
          {"resolve_directory", R"({"directory":20,"path":"db/../state.json"})",
           R"("/home/ada/.local/share/org.example.test/state.json")"},
          {"resolve_directory", R"({"directory":1,"path":""})", R"("/home/ada")"},
          {"resolve_directory", R"({"directory":1,"path":"a/.."})", R"("/home/ada")"},
          {"resolve_directory", R"({"directory":1,"path":null})", R"("/home/ada")"},
          {"resolve_directory", R"({"directory":1,"path":"/etc/passwd"})",
           path_error + "`/etc/passwd` is absolute; it must be relative to the directory"},
          {"resolve_directory", R"({"directory":1,"path":".."})",
           path_error + "`..` leads out of the directory; it must stay inside"},
          {"resolve_directory", R"({"directory":1,"path":"a/../../b"})",
           path_error + "`a/../../b` leads out of the directory; it must stay inside"},
          {"resolve_directory", R"({"directory":1,"path":"a\u0000"})",
           path_error + "a path must not contain a NUL byte"},
          {"resolve_directory", R"({"directory":1,"path":7})",
           path_error + "invalid type: integer `7`, expected a string"},
          // a bad path is refused even when the directory is not available
          {"resolve_directory", R"({"directory":14,"path":"../x"})",
           path_error + "`../x` leads out of the directory; it must stay inside"},
          {"resolve_directory", R"({"directory":14,"path":"x"})",
           "error: the runtime directory is not available: XDG_RUNTIME_DIR is not set"},
          {"resolve_directory", R"({})",
           dir_error + "command resolve_directory missing required key directory"},
          {"resolve_directory", R"({"directory":"1"})",
           dir_error + "invalid type: string \"1\", expected a base directory number"},
          {"resolve_directory", R"({"directory":1.0})",
           dir_error + "invalid type: floating point `1`, expected a base directory number"},
          {"resolve_directory", R"({"directory":null})",
           dir_error + "invalid type: null, expected a base directory number"},
          {"resolve_directory", R"({"directory":0})", dir_error + "unknown base directory 0"},
          {"resolve_directory", R"({"directory":24})", dir_error + "unknown base directory 24"},
          {"resolve_directory", R"({"directory":-1})", dir_error + "unknown base directory -1"},
          {"resolve_directory", R"({"directory":18446744073709551615})",
           dir_error + "unknown base directory 18446744073709551615"},
      });
}

}  // namespace
}  // namespace casement::modules
