/*
 * Builds replies to calls, turning a JSON value into its text at once or wrapping a failure text.
 */
#include "casement/command.hpp"

#include <boost/json/string.hpp>

#include "core/json_text.hpp"

namespace casement {

CallReply CallReply::ok(const boost::json::value& value) { return {Json{to_json(value)}}; }

CallReply CallReply::failure(std::string_view text) { return {Failure{boost::json::string(text)}}; }

}  // namespace casement
