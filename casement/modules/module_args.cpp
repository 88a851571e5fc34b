#include "module_args.hpp"

#include <limits>
#include <optional>
#include <string>

namespace casement::modules {

namespace json = boost::json;

Error invalid_argument(std::string_view command, std::string_view key, std::string_view inner) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + std::string(inner)};
}

Result<std::uint64_t> whole_number(const json::value& value, std::string_view command,
                                   std::string_view name, std::uint64_t min, std::uint64_t max) {
  const std::string expected =
      "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  std::optional<std::uint64_t> number;
  bool negative = false;
  if (value.is_uint64()) number = value.get_uint64();
  if (value.is_int64()) {
    negative = value.get_int64() < 0;
    if (!negative) number = static_cast<std::uint64_t>(value.get_int64());
  }
  if (!number && !negative)
    return invalid_argument(command, name,
                            "invalid type: " + describe_json(value) + ", " + expected);
  if (negative || *number < min || *number > max)
    return invalid_argument(command, name,
                            "invalid value: " + describe_json(value) + ", " + expected);
  return *number;
}

Result<std::uint64_t> read_whole_number(const CommandCall& call, std::string_view command,
                                        std::string_view key, std::uint64_t min,
                                        std::uint64_t max) {
  auto value = read_argument<json::value>(call, command, key);
  if (!value) return value.error();
  return whole_number(*value, command, key, min, max);
}

Result<Rid> read_rid(const CommandCall& call, std::string_view command, std::string_view key) {
  auto rid = read_whole_number(call, command, key, 1, std::numeric_limits<Rid>::max());
  if (!rid) return rid.error();
  return static_cast<Rid>(*rid);
}

Result<std::vector<std::uint8_t>> read_byte_array(const CommandCall& call, std::string_view command,
                                                  std::string_view key, std::size_t limit) {
  auto value = read_argument<json::value>(call, command, key);
  if (!value) return value.error();
  const json::array* array = value->if_array();
  if (!array)
    return invalid_argument(command, key,
                            "invalid type: " + describe_json(*value) + ", expected a sequence");
  if (array->size() > limit)
    return invalid_argument(command, key,
                            "a sequence of " + std::to_string(array->size()) +
                                " bytes is more than the limit of " + std::to_string(limit));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(array->size());
  for (const json::value& item : *array) {
    auto byte = whole_number(item, command, key, 0, 255);
    if (!byte) return byte.error();
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

}  // namespace casement::modules
