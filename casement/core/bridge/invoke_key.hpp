#pragma once

#include <string>

#include "casement/result.hpp"

namespace casement {

// A fresh invoke key: 16 bytes of system entropy as 20 Z85 characters.
Result<std::string> make_invoke_key();

}  // namespace casement
