#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "casement/result.hpp"

namespace casement {

// Encodes `bytes` with Z85 (ZeroMQ RFC 32); the length must be a multiple of 4.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace casement
