#pragma once

#include <string>

#include <boost/json/value.hpp>

namespace casement {

// Appends `value` as JSON text. Long strings are copied in runs between the characters that need
// escaping, which keeps large replies cheap.
void append_json(std::string& out, const boost::json::value& value);

inline std::string to_json(const boost::json::value& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace casement
