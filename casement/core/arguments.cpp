/*
 * Turns one member of a command's JSON body into a typed C++ value, or into an error naming the
 * command, the key and what was found. read_argument picks out the member and settles absence and
 * null, read_value asks the Reader of the wanted type and words a mismatch with describe_json, and
 * invalid wraps that text. A Reader reports a mismatch as an empty optional; the one for sequences
 * can also return an Error about a single item.
 */
#include "casement/arguments.hpp"

#include <charconv>
#include <type_traits>

#include "core/json_text.hpp"

namespace casement {
namespace {

namespace json = boost::json;

// Left undefined on purpose of the lookup: a type without a specialization below fails to compile.
template <typename T>
struct Reader;

template <>
struct Reader<std::string> {
  static constexpr std::string_view expected = "a string";
  static std::optional<std::string> read(const json::value& v) {
    if (!v.is_string()) return std::nullopt;
    return std::string(v.get_string());
  }
};

template <>
struct Reader<bool> {
  static constexpr std::string_view expected = "a boolean";
  static std::optional<bool> read(const json::value& v) {
    if (!v.is_bool()) return std::nullopt;
    return v.get_bool();
  }
};

template <>
struct Reader<std::uint32_t> {
  static constexpr std::string_view expected = "an unsigned 32-bit integer";
  static std::optional<std::uint32_t> read(const json::value& v) {
    // Boost.JSON may hold a non-negative integer in either signed or unsigned form, so both are
    // tried. 4294967295 passes, while 4294967296, -1 and the floating-point 5.0 do not.
    if (v.is_uint64() && v.get_uint64() <= UINT32_MAX)
      return static_cast<std::uint32_t>(v.get_uint64());
    if (v.is_int64() && v.get_int64() >= 0 && v.get_int64() <= std::int64_t{UINT32_MAX})
      return static_cast<std::uint32_t>(v.get_int64());
    return std::nullopt;
  }
};

template <>
struct Reader<double> {
  static constexpr std::string_view expected = "a number";
  static std::optional<double> read(const json::value& v) {
    if (!v.is_number()) return std::nullopt;
    // is_number also admits integers, so 3 is read as 3.0; integers beyond 2^53 may be rounded.
    return v.to_number<double>();
  }
};

template <>
struct Reader<json::value> {
  static constexpr std::string_view expected = "any value";
  static std::optional<json::value> read(const json::value& v) { return v; }
};

template <typename T>
struct Reader<std::vector<T>> {
  static constexpr std::string_view expected = "a sequence";
  // A sequence of the wrong items names the first wrong item, as the reader of one would.
  static Result<std::optional<std::vector<T>>> read_items(const json::value& v) {
    // An empty optional says the value is no array and leaves the wording to read_value. A wrong
    // item gives an Error instead: ["a", 5] read as strings reports integer `5`, expected a
    // string.
    if (!v.is_array()) return std::optional<std::vector<T>>();
    std::vector<T> items;
    for (const json::value& item : v.get_array()) {
      auto read = Reader<T>::read(item);
      if (!read)
        return Error{"invalid type: " + describe_json(item) + ", expected " +
                     std::string(Reader<T>::expected)};
      items.push_back(std::move(*read));
    }
    return std::optional<std::vector<T>>(std::move(items));
  }
};

// A success always holds a filled optional, which is what lets read_argument dereference the
// result twice.
template <typename T>
Result<std::optional<T>> read_value(const json::value& v) {
  // Only the sequence Reader has read_items, so its presence selects the branch.
  if constexpr (requires { Reader<T>::read_items(v); }) {
    auto items = Reader<T>::read_items(v);
    if (!items) return items.error();
    if (*items) return std::optional<T>(std::move(**items));
  } else {
    if (auto read = Reader<T>::read(v)) return std::optional<T>(std::move(*read));
  }
  // A whole number where a narrower one was expected has the right type but not the value.
  const bool out_of_range =
      std::is_integral_v<T> && !std::is_same_v<T, bool> && (v.is_int64() || v.is_uint64());
  // For a 32-bit target, 4294967296 is an "invalid value", whereas a string or 1.5 is an "invalid
  // type".
  return Error{std::string(out_of_range ? "invalid value: " : "invalid type: ") + describe_json(v) +
               ", expected " + std::string(Reader<T>::expected)};
}

// Tells read_argument at compile time whether the argument may be left out, and gives the type
// inside the optional.
template <typename T>
struct Optional : std::false_type {};
template <typename T>
struct Optional<std::optional<T>> : std::true_type {
  using Value = T;
};

Error invalid(std::string_view command, std::string_view key, const std::string& inner) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + inner};
}

}  // namespace

std::string describe_json(const json::value& value) {
  switch (value.kind()) {
    case json::kind::null:
      return "null";
    case json::kind::bool_:
      return std::string("boolean `") + (value.get_bool() ? "true" : "false") + "`";
    case json::kind::int64:
      return "integer `" + std::to_string(value.get_int64()) + "`";
    case json::kind::uint64:
      return "integer `" + std::to_string(value.get_uint64()) + "`";
    case json::kind::double_: {
      char text[32];
      // to_chars writes the shortest text that reads back as the same double, which fits in 32
      // bytes, and adds no terminator; hence the string is built up to the end pointer. 2.0 comes
      // out as 2.
      const auto end = std::to_chars(text, text + sizeof text, value.get_double()).ptr;
      return "floating point `" + std::string(text, end) + "`";
    }
    case json::kind::string:
      return "string " + to_json(value);
    case json::kind::array:
      return "sequence";
    case json::kind::object:
      return "map";
  }
  return "value";
}

template <typename T>
Result<T> read_argument(const CommandCall& call, std::string_view command, std::string_view key) {
  // A bytes payload has no keys, so even an optional argument fails here instead of counting as
  // absent.
  if (!std::holds_alternative<json::value>(call.body))
    return invalid(command, key,
                   "command " + std::string(command) + " expected a value for key " +
                       std::string(key) + " but the IPC call used a bytes payload");
  const json::value& body = std::get<json::value>(call.body);
  // A JSON body that is not an object is treated as one without the key.
  const json::value* member = body.is_object() ? body.get_object().if_contains(key) : nullptr;
  if constexpr (Optional<T>::value) {
    // Absent and null both become an empty optional, so even an optional json::value cannot tell
    // them apart.
    if (!member || member->is_null()) return T();
    auto read = read_value<typename Optional<T>::Value>(*member);
    if (!read) return invalid(command, key, read.error().message);
    return T(std::move(**read));
  } else {
    if (!member)
      return invalid(
          command, key,
          "command " + std::string(command) + " missing required key " + std::string(key));
    // Null is not absence for a required argument: a string target reports an invalid type, while
    // a json::value target accepts the null.
    auto read = read_value<T>(*member);
    if (!read) return invalid(command, key, read.error().message);
    return std::move(**read);
  }
}

// The template is defined in this source file, so other files can link only against the types
// instantiated here. A new argument type needs its own line, in plain and optional form if both
// are used, and a Reader.
template Result<std::string> read_argument(const CommandCall&, std::string_view, std::string_view);
template Result<std::optional<std::string>> read_argument(const CommandCall&, std::string_view,
                                                          std::string_view);
template Result<bool> read_argument(const CommandCall&, std::string_view, std::string_view);
template Result<std::optional<bool>> read_argument(const CommandCall&, std::string_view,
                                                   std::string_view);
template Result<std::vector<std::string>> read_argument(const CommandCall&, std::string_view,
                                                        std::string_view);
template Result<std::optional<std::vector<std::string>>> read_argument(const CommandCall&,
                                                                       std::string_view,
                                                                       std::string_view);
template Result<json::value> read_argument(const CommandCall&, std::string_view, std::string_view);
template Result<std::optional<json::value>> read_argument(const CommandCall&, std::string_view,
                                                          std::string_view);
template Result<std::uint32_t> read_argument(const CommandCall&, std::string_view,
                                             std::string_view);
template Result<std::optional<std::uint32_t>> read_argument(const CommandCall&, std::string_view,
                                                            std::string_view);
template Result<double> read_argument(const CommandCall&, std::string_view, std::string_view);
template Result<std::optional<double>> read_argument(const CommandCall&, std::string_view,
                                                     std::string_view);

}  // namespace casement
