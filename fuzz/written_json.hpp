#pragma once

#include <cmath>

#include <boost/json/value.hpp>

namespace casement::fuzzing {

// Whether `read` is what reading `value` back once written gives: JSON has no infinities, which
// are written as null, and the JSON reader (Boost.JSON 1.81) may read a double's shortest text
// as a neighbouring double, so doubles agree to a few units in the last place.
inline bool reads_back_as(const boost::json::value& value, const boost::json::value& read) {
  switch (value.kind()) {
    case boost::json::kind::double_: {
      const double d = value.get_double();
      if (!std::isfinite(d)) return read.is_null();
      if (!read.is_double()) return false;
      return std::abs(read.get_double() - d) <= 4 * std::abs(std::nextafter(d, 0.0) - d);
    }
    case boost::json::kind::array: {
      const auto* items = read.if_array();
      if (!items || items->size() != value.get_array().size()) return false;
      for (std::size_t i = 0; i < items->size(); ++i)
        if (!reads_back_as(value.get_array()[i], (*items)[i])) return false;
      return true;
    }
    case boost::json::kind::object: {
      const auto* members = read.if_object();
      if (!members || members->size() != value.get_object().size()) return false;
      for (const auto& [key, item] : value.get_object()) {
        const auto* other = members->if_contains(key);
        if (!other || !reads_back_as(item, *other)) return false;
      }
      return true;
    }
    default:
      return value == read;
  }
}

}  // namespace casement::fuzzing
