#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "casement/result.hpp"

namespace casement {

// How deeply a JSON text that the bridge reads may nest its arrays and objects.
inline constexpr std::size_t max_json_depth = 4096;

// Reads a JSON text as a page's JSON.stringify writes it: nesting up to max_json_depth, and an
// escaped lone surrogate (which a page's string may hold) read as U+FFFD. The error is a
// description of the fault.
Result<boost::json::value> read_json(std::string_view text);

// Appends `value` as JSON text. Long strings are copied in runs between the characters that need
// escaping, which keeps large replies cheap.
void append_json(std::string& out, const boost::json::value& value);

inline std::string to_json(const boost::json::value& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace casement
