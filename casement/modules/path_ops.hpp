#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lexical POSIX path algebra over UTF-8 text: no file system is consulted. "/" is the only
// separator; a run of slashes counts as one, a leading "//" included.
namespace casement::modules::path_ops {

bool is_absolute(std::string_view path);

// Collapses ".", ".." and repeated slashes. ".." above the root is dropped; in a relative path a
// ".." that has nothing to cancel is kept ("../a"). "" and anything that collapses to nothing give
// "." (or "/" when absolute). A trailing slash of the input is kept ("a/b/" -> "a/b/", "a/.." ->
// "." but "a/../" -> "./"), since it says the path names a directory.
std::string normalize(std::string_view path);

// The parts joined with "/", empty parts skipped, then normalized; "." when every part is empty.
// An absolute part in the middle does not restart the path: join("a", "/b") is "a/b".
std::string join(const std::vector<std::string>& parts);

// Resolves right to left until a part is absolute, then against `cwd` (itself absolute). Empty
// parts are skipped. The result is normalized and has no trailing slash, apart from "/".
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);

// The directory part, trailing slashes ignored: "/a/b/" -> "/a", "a" -> ".", "/a" -> "/",
// "/" -> "/", "" -> ".".
std::string dirname(std::string_view path);

// The last component, trailing slashes ignored: "/a/b/" -> "b", "/" -> "", "" -> "". A non-empty
// `ext` that ends the name is taken off it, unless it is the whole name.
std::string basename(std::string_view path, std::string_view ext = {});

// The last component's extension, from its last dot on: "a.tar.gz" -> ".gz", "a." -> ".". Dots
// that begin the name start no extension, so ".bashrc", "..", "..x" and "a" give "".
std::string extname(std::string_view path);

}  // namespace casement::modules::path_ops
