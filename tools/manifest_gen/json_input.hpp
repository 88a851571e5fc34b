#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace manifest_gen {

// A defect of the build's input; its text becomes the build error.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads and parses one JSON file; comments are not allowed, so the files stay plain JSON.
boost::json::value read_json_file(const std::filesystem::path& file);

// The *.json files directly inside `dir`, sorted by name so the output does not depend on
// the order the file system lists them in.
std::vector<std::filesystem::path> json_files_in(const std::filesystem::path& dir);

// A JSON value together with where it sits ("quenmoor.json: windows[0].minWidth"), so every
// error names the offending place.
class Node {
 public:
  Node(const boost::json::value& value, std::string where)
      : m_value(&value), m_where(std::move(where)) {}

  static Node root(const boost::json::value& value, const std::filesystem::path& file);

  const boost::json::value& value() const { return *m_value; }
  const std::string& where() const { return m_where; }
  bool is_null() const { return m_value->is_null(); }

  [[noreturn]] void fail(std::string_view why) const;

  // Typed reads; each fails with the expected type named.
  std::string text() const;
  bool boolean() const;
  double number() const;
  std::uint32_t u32() const;
  std::uint8_t byte() const;
  std::vector<std::string> text_list() const;
  std::vector<Node> elements() const;  // of an array

  // Object access. `only_keys` rejects any key not listed.
  const boost::json::object& object() const;
  void only_keys(std::initializer_list<std::string_view> keys) const;
  std::optional<Node> member(std::string_view key) const;
  Node required(std::string_view key) const;

 private:
  std::string child(std::string_view key) const;

  const boost::json::value* m_value;
  std::string m_where;
};

}  // namespace manifest_gen
