#pragma once

#include <cstddef>
#include <string_view>

// The names the page scripts and the native side of the command bridge share. Each is defined
// here only: the scripts carry placeholders that page_scripts.cpp fills from this table.
namespace casement::bridge {

// The custom scheme and the script message handler the page's calls arrive on.
inline constexpr std::string_view scheme = "ipc";
inline constexpr std::string_view message_handler = "ipc";
// The platform name written into the transport script.
inline constexpr std::string_view platform = "linux";

// Page globals.
inline constexpr std::string_view internals = "__CASEMENT_INTERNALS__";
inline constexpr std::string_view presence_flag = "__CASEMENT__";
inline constexpr std::string_view event_internals = "__CASEMENT_EVENT_INTERNALS__";
// The token the page's own channel makes for each page load and puts before every script message
// it posts: 32 lowercase hexadecimal digits, kept in a read-only page global.
inline constexpr std::string_view page_token = "__CASEMENT_PAGE_TOKEN__";
inline constexpr std::size_t page_token_length = 32;
// Members of the internals object and of call messages whose names are ours.
inline constexpr std::string_view pattern_member = "__CASEMENT_PATTERN__";
inline constexpr std::string_view to_ipc_hook = "__toIpc";
inline constexpr std::string_view message_key_member = "__invokeKey";
// Set on a script message whose payload is raw bytes, sent as base64 text.
inline constexpr std::string_view message_raw_member = "__rawPayload";
inline constexpr std::string_view drag_attribute = "data-casement-drag-region";

// Request headers of the custom-scheme transport, and its one response header.
inline constexpr std::string_view callback_header = "Casement-Callback";
inline constexpr std::string_view error_header = "Casement-Error";
inline constexpr std::string_view invoke_key_header = "Casement-Invoke-Key";
inline constexpr std::string_view status_header = "Casement-Status";

}  // namespace casement::bridge
