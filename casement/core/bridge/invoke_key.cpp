/*
 * Draws random bytes from the system and returns them as text, or an error when the draw fails.
 */
#include "core/bridge/invoke_key.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/z85.hpp"

namespace casement {

Result<std::string> make_invoke_key() {
  // Z85 turns 4 bytes into 5 characters, so the size must stay a multiple of 4.
  std::array<std::uint8_t, 16> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0)
    return Error{std::string("getentropy failed: ") + std::strerror(errno)};
  return z85_encode(bytes);
}

}  // namespace casement
