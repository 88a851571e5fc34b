#include "casement/command.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace casement {

CallReply CallReply::ok(const boost::json::value& value) {
  return {Json{boost::json::serialize(value)}};
}

CallReply CallReply::failure(std::string_view text) {
  return {Failure{boost::json::string(text)}};
}

}  // namespace casement
