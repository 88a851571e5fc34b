#pragma once

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

// Spelling values as C++ source text for the generated files.
namespace manifest_gen {

// A string_view literal ("..."sv) holding exactly `text`, any byte included.
std::string sv_literal(std::string_view text);

// A std::string expression holding `text`.
std::string string_expr(std::string_view text);

// A double literal that reads back as exactly `value`.
std::string double_literal(double value);

// An expression building `value` as a boost::json::value.
std::string json_expr(const boost::json::value& value);

// True for "name" and "outer::inner" made of C++ identifiers.
bool is_qualified_identifier(std::string_view text);

}  // namespace manifest_gen
