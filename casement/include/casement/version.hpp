#pragma once

#include <string_view>

/// Casement, the shell: a window with a web view, the command bridge between page scripts and
/// native commands under compiled-in access rules, plug-ins and the built-in page files.
namespace casement {

/// The version of the Casement shell library itself (SemVer), whatever application it runs.
inline constexpr std::string_view version = "1.0.0";

}  // namespace casement
