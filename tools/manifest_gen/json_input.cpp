/*
 * Loads JSON files and reads typed values out of them, turning a wrong type, an unknown key or a
 * missing key into a BuildError that names the place. A parsed file is wrapped by Node::root, and
 * member, required and elements then lead deeper, each handing out a Node with a longer place
 * text. Nodes only point into the parsed value, so that value must outlive them and stay
 * unchanged.
 */
#include "json_input.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <boost/json/parse.hpp>

namespace manifest_gen {

namespace json = boost::json;

json::value read_json_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw BuildError(file.string() + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  // With an error code passed in, a syntax error is returned instead of thrown, so the message can
  // carry the file name.
  boost::system::error_code ec;
  json::value value = json::parse(text.str(), ec);
  if (ec) throw BuildError(file.string() + ": not valid JSON: " + ec.message());
  return value;
}

std::vector<std::filesystem::path> json_files_in(const std::filesystem::path& dir) {
  std::error_code ec;
  // With `ec` given, a missing path gives false instead of throwing, so it ends in the same
  // BuildError.
  if (!std::filesystem::is_directory(dir, ec)) throw BuildError(dir.string() + ": not a folder");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The extension must match exactly: `a.json` is taken, while `a.JSON` and `.a.json` are
    // skipped.
    if (entry.is_regular_file() && entry.path().extension() == ".json" &&
        entry.path().filename().string().front() != '.')
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A root node's place is its file name followed by ":"; members and elements append to it.
Node Node::root(const boost::json::value& value, const std::filesystem::path& file) {
  return Node(value, file.filename().string() + ":");
}

// A trailing colon marks a root place, so `windows` under `app.json:` gives `app.json: windows`,
// and a key below that is joined with a dot.
std::string Node::child(std::string_view key) const {
  return m_where + (m_where.ends_with(':') ? " " : ".") + std::string(key);
}

void Node::fail(std::string_view why) const {
  throw BuildError(m_where + (m_where.ends_with(':') ? " " : ": ") + std::string(why));
}

std::string Node::text() const {
  if (!m_value->is_string()) fail("expected a text");
  return std::string(m_value->get_string());
}

bool Node::boolean() const {
  if (!m_value->is_bool()) fail("expected true or false");
  return m_value->get_bool();
}

// The parser holds 800 as an integer and 800.5 as a double, so each stored kind is tried. Integers
// beyond 2^53 may be rounded.
double Node::number() const {
  if (m_value->is_int64()) return static_cast<double>(m_value->get_int64());
  if (m_value->is_uint64()) return static_cast<double>(m_value->get_uint64());
  if (m_value->is_double()) return m_value->get_double();
  fail("expected a number");
}

// The range is checked before the cast, so nothing wraps around. A value written as 2.0 is stored
// as a double and is refused.
std::uint32_t Node::u32() const {
  if (m_value->is_int64() && m_value->get_int64() >= 0 && m_value->get_int64() <= 0xFFFFFFFFll)
    return static_cast<std::uint32_t>(m_value->get_int64());
  if (m_value->is_uint64() && m_value->get_uint64() <= 0xFFFFFFFFull)
    return static_cast<std::uint32_t>(m_value->get_uint64());
  fail("expected a whole number from 0 to 4294967295");
}

std::uint8_t Node::byte() const {
  if (m_value->is_int64() && m_value->get_int64() >= 0 && m_value->get_int64() <= 255)
    return static_cast<std::uint8_t>(m_value->get_int64());
  fail("expected a whole number from 0 to 255");
}

std::vector<Node> Node::elements() const {
  if (!m_value->is_array()) fail("expected a list");
  std::vector<Node> out;
  const auto& array = m_value->get_array();
  for (std::size_t i = 0; i < array.size(); ++i)
    out.emplace_back(array[i], m_where + "[" + std::to_string(i) + "]");
  return out;
}

std::vector<std::string> Node::text_list() const {
  std::vector<std::string> out;
  for (const auto& element : elements()) out.push_back(element.text());
  return out;
}

const json::object& Node::object() const {
  if (!m_value->is_object()) fail("expected an object");
  return m_value->get_object();
}

void Node::only_keys(std::initializer_list<std::string_view> keys) const {
  for (const auto& [key, value] : object()) {
    if (std::find(keys.begin(), keys.end(), std::string_view(key)) == keys.end())
      fail("unknown key `" + std::string(key) + "`");
  }
}

// A key that is present with a null value still gives a Node; only an absent key gives nullopt.
// `required` therefore accepts null too.
std::optional<Node> Node::member(std::string_view key) const {
  const auto* found = object().if_contains(key);
  if (!found) return std::nullopt;
  return Node(*found, child(key));
}

Node Node::required(std::string_view key) const {
  auto found = member(key);
  if (!found) fail("missing key `" + std::string(key) + "`");
  return *found;
}

}  // namespace manifest_gen
