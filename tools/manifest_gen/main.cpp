// Generates the C++ source of an application manifest from its configuration, the permission
// manifests and the capabilities.
//
//   casement_manifest_gen --config FILE --capabilities DIR --permissions DIR [--permissions DIR]...
//                         --icon FILE [--window-url TEXT] [--assets DIR] --namespace NS
//                         --function NAME
//                         --output FILE
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access.hpp"
#include "config.hpp"
#include "cpp_text.hpp"
#include "emit.hpp"
#include "json_input.hpp"

namespace {

using manifest_gen::BuildError;

// 32 x 32 pixels, four bytes each.
constexpr std::size_t icon_size = 32 * 32 * 4;

struct Options {
  std::filesystem::path config;
  std::filesystem::path capabilities;
  std::vector<std::filesystem::path> permissions;
  std::filesystem::path icon;
  std::optional<std::string> window_url;
  std::optional<std::filesystem::path> assets;
  std::string ns;
  std::string function;
  std::filesystem::path output;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 == argc) throw BuildError("missing value after " + std::string(flag));
    std::string value = argv[++i];
    if (flag == "--config")
      o.config = value;
    else if (flag == "--capabilities")
      o.capabilities = value;
    else if (flag == "--permissions")
      o.permissions.emplace_back(value);
    else if (flag == "--icon")
      o.icon = value;
    else if (flag == "--window-url")
      o.window_url = value;
    else if (flag == "--assets")
      o.assets = value;
    else if (flag == "--namespace")
      o.ns = value;
    else if (flag == "--function")
      o.function = value;
    else if (flag == "--output")
      o.output = value;
    else
      throw BuildError("unknown option " + std::string(flag));
  }
  if (o.config.empty() || o.capabilities.empty() || o.permissions.empty() || o.icon.empty() ||
      o.output.empty())
    throw BuildError("--config, --capabilities, --permissions, --icon and --output are required");
  if (!manifest_gen::is_qualified_identifier(o.ns))
    throw BuildError("--namespace `" + o.ns + "` is not a C++ namespace name");
  if (!manifest_gen::is_qualified_identifier(o.function) ||
      o.function.find(':') != std::string::npos)
    throw BuildError("--function `" + o.function + "` is not a C++ function name");
  return o;
}

std::vector<std::uint8_t> read_icon(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw BuildError(file.string() + ": cannot be read");
  // Stream buffer iterators take every byte as it is; formatted reading would skip bytes that look
  // like whitespace.
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  // The file is bare pixels without a header, so its size is the only check: 32 * 32 * 4 = 4096
  // bytes. The generated code declares the image as 32 by 32 and relies on this.
  if (bytes.size() != icon_size)
    throw BuildError(file.string() + ": expected " + std::to_string(icon_size) +
                     " bytes of 32 x 32 RGBA pixels, found " + std::to_string(bytes.size()));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto options = parse_options(argc, argv);
    auto config = manifest_gen::read_config(options.config, options.window_url, options.assets);
    auto access = manifest_gen::build_access(options.permissions, options.capabilities);
    auto icon = read_icon(options.icon);
    auto source =
        manifest_gen::emit_manifest_source(config, access, icon, options.ns, options.function);

    if (options.output.has_parent_path())
      std::filesystem::create_directories(options.output.parent_path());
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) throw BuildError(options.output.string() + ": cannot be written");
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "casement_manifest_gen: error: " << e.what() << "\n";
    return 1;
  }
}
