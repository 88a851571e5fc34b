#pragma once

#include <string>
#include <string_view>

namespace opener {

// The file URI of the absolute path `path`: "file://" and the path percent-encoded as UTF-8,
// each ill-formed byte sequence replaced by U+FFFD, as file managers only read UTF-8 URIs.
std::string file_uri(std::string_view path);

}  // namespace opener
