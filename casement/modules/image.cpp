// The image module: pages make images, read their pixels and size, and hand them to other
// modules (menu icons) by resource id.
//
//   new {rgba: [byte…], width, height}  → rid   rgba holds width*height*4 bytes, rows top first
//   from_bytes {bytes: [byte…]}         → rid   a PNG or ICO file's bytes (or a raw bytes body)
//   from_path {path}                    → rid   an absolute path to a PNG or ICO file
//   rgba {rid}                          → the RGBA bytes, as a bytes reply
//   size {rid}                          → {width, height}
//
// Decoding runs on the UI thread, bounded by the file and image limits in image.hpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <casement/arguments.hpp>

#include "image.hpp"
#include "module.hpp"
#include "module_args.hpp"
#include "resource_table.hpp"

namespace casement::modules {
namespace {

namespace json = boost::json;

// Reads the regular file at `path`, at most max_image_file bytes.
Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  const auto refuse = [&](const std::string& why) {
    return Error{"cannot read the image file `" + path + "`: " + why};
  };
  if (path.empty() || !std::filesystem::path(path).is_absolute())
    return refuse("the path must be absolute");
  // Non-blocking, so that opening a pipe cannot hang the UI thread before the check below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return refuse(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse("it is not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > max_image_file)
    return refuse("it holds " + std::to_string(info.st_size) + " bytes, more than the limit of " +
                  std::to_string(max_image_file));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse(std::strerror(errno));
    if (got == 0) break;  // the file shrank meanwhile: decode what there is
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

class ImageModule final : public Plugin {
 public:
  explicit ImageModule(std::shared_ptr<ResourceTable> table) : m_table(std::move(table)) {}

  std::string_view name() const override { return "image"; }

  bool handle(Invocation& call, std::string_view command) override {
    // The one answer in bytes.
    if (command == "rgba") {
      rgba(call);
      return true;
    }
    using Command = Result<json::value> (ImageModule::*)(Invocation&);
    const Command run = command == "new"          ? &ImageModule::make
                        : command == "from_bytes" ? &ImageModule::from_bytes
                        : command == "from_path"  ? &ImageModule::from_path
                        : command == "size"       ? &ImageModule::size
                                                  : nullptr;
    if (!run) return false;
    auto answer = (this->*run)(call);
    if (answer)
      call.responder.resolve(*answer);
    else
      call.responder.reject(answer.error().message);
    return true;
  }

 private:
  Result<json::value> keep(Invocation& call, Result<Image> image) {
    if (!image) return image.error();
    return json::value(
        m_table->add(call.window, std::make_shared<Image>(std::move(*image)), image_kind));
  }

  Result<json::value> make(Invocation& call) {
    auto width = read_whole_number(call.call, "new", "width", 1, max_image_side);
    if (!width) return width.error();
    auto height = read_whole_number(call.call, "new", "height", 1, max_image_side);
    if (!height) return height.error();
    auto size = rgba_size(*width, *height);
    if (!size) return size.error();
    auto rgba = read_byte_array(call.call, "new", "rgba", max_image_bytes);
    if (!rgba) return rgba.error();
    return keep(call, make_image(*width, *height, std::move(*rgba)));
  }

  Result<json::value> from_bytes(Invocation& call) {
    if (const auto* raw = std::get_if<std::vector<std::uint8_t>>(&call.call.body)) {
      if (raw->size() > max_image_file)
        return Error{"the image data holds " + std::to_string(raw->size()) +
                     " bytes, more than the limit of " + std::to_string(max_image_file)};
      return keep(call, decode_image(*raw));
    }
    auto bytes = read_byte_array(call.call, "from_bytes", "bytes", max_image_file);
    if (!bytes) return bytes.error();
    return keep(call, decode_image(*bytes));
  }

  Result<json::value> from_path(Invocation& call) {
    auto path = read_argument<std::string>(call.call, "from_path", "path");
    if (!path) return path.error();
    auto bytes = read_image_file(*path);
    if (!bytes) return bytes.error();
    return keep(call, decode_image(*bytes));
  }

  Result<std::shared_ptr<Image>> image(Invocation& call, std::string_view command) {
    auto rid = read_rid(call.call, command);
    if (!rid) return rid.error();
    return m_table->get<Image>(call.window, *rid, image_kind);
  }

  Result<json::value> size(Invocation& call) {
    auto found = image(call, "size");
    if (!found) return found.error();
    return json::value(json::object{{"width", (*found)->width}, {"height", (*found)->height}});
  }

  void rgba(Invocation& call) {
    auto found = image(call, "rgba");
    if (!found) return call.responder.reject(found.error().message);
    call.responder.reply(CallReply::ok_bytes((*found)->rgba));
  }

  std::shared_ptr<ResourceTable> m_table;
};

}  // namespace

std::unique_ptr<Plugin> make_image_module(std::shared_ptr<ResourceTable> table) {
  return std::make_unique<ImageModule>(std::move(table));
}

}  // namespace casement::modules
