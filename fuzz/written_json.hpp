#pragma once

#include <cmath>

#include <boost/json/value.hpp>

namespace casement::fuzzing {

// `value` as it reads back once written: JSON has no infinities, which are written as null.
inline boost::json::value written_form(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::double_:
      return std::isfinite(value.get_double()) ? value : boost::json::value(nullptr);
    case boost::json::kind::array: {
      boost::json::array out;
      for (const auto& item : value.get_array()) out.push_back(written_form(item));
      return out;
    }
    case boost::json::kind::object: {
      boost::json::object out;
      for (const auto& [key, item] : value.get_object()) out[key] = written_form(item);
      return out;
    }
    default:
      return value;
  }
}

}  // namespace casement::fuzzing
