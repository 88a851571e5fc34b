#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace casement {

// The type whose file signature starts `bytes` (images, audio, video, archives, fonts,
// documents, executables, HTML, XML, shell scripts), or nothing. Plain text has no signature
// and is never reported.
std::optional<std::string_view> sniff_content_type(std::span<const unsigned char> bytes);

// The type a built-in file is served with: ".svg" paths by name, else the signature of `bytes`,
// else the extension of `path` (anything unknown is HTML).
std::string_view content_type_for(std::string_view path, std::span<const unsigned char> bytes);

}  // namespace casement
