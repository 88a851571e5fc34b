#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "casement/command.hpp"
#include "casement/result.hpp"

namespace casement {

/// Reads the named argument `key` of `call` as a T, for the command named `command` (its own name,
/// without any "plugin:" part). A failure's message is the text the call fails with:
/// "invalid args `key` for command `command`: " followed by
///   "command C expected a value for key K but the IPC call used a bytes payload" (raw bytes),
///   "command C missing required key K" (the body is no object with that member; a missing
///   optional argument, or one that is null, reads as absent instead), or
///   "invalid type: F, expected E" ("invalid value: …" for a whole number out of range; the value
///   found, described as in describe_json(), and what was expected: "a string", "a boolean", "a
///   sequence", "an unsigned 32-bit integer", "a number").
/// T is std::string, bool, std::uint32_t, double, std::vector<std::string>, boost::json::value,
/// or std::optional of one. A null optional argument reads as absent.
template <typename T>
Result<T> read_argument(const CommandCall& call, std::string_view command, std::string_view key);

/// How a failure names a JSON value it found: "null", "boolean `true`", "integer `-3`",
/// "floating point `1.5`" (the shortest text that reads back the same), "string \"x\"",
/// "sequence", "map".
std::string describe_json(const boost::json::value& value);

}  // namespace casement
