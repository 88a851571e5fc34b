#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include <casement/arguments.hpp>
#include <casement/command.hpp>
#include <casement/result.hpp>

#include "resource_table.hpp"

namespace casement::modules {

// Argument readers the modules share, beside casement::read_argument. Their failures read like
// the core's: "invalid args `key` for command `cmd`: invalid type: <found>, expected <what>",
// or "invalid value: …" for a whole number out of range.

// The failure text for argument `key` of command `command`.
Error invalid_argument(std::string_view command, std::string_view key, std::string_view inner);

// `value` as a whole number from `min` to `max`; `name` is the argument's name for the text.
Result<std::uint64_t> whole_number(const boost::json::value& value, std::string_view command,
                                   std::string_view name, std::uint64_t min, std::uint64_t max);

// The required whole-number argument `key`, from `min` to `max`.
Result<std::uint64_t> read_whole_number(const CommandCall& call, std::string_view command,
                                        std::string_view key, std::uint64_t min, std::uint64_t max);

// The resource id under `key` (by default "rid").
Result<Rid> read_rid(const CommandCall& call, std::string_view command,
                     std::string_view key = "rid");

// A sequence of bytes (whole numbers from 0 to 255) under `key`, at most `limit` of them.
Result<std::vector<std::uint8_t>> read_byte_array(const CommandCall& call, std::string_view command,
                                                  std::string_view key, std::size_t limit);

}  // namespace casement::modules
