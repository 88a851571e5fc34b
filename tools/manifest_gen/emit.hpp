#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access.hpp"
#include "config.hpp"

namespace manifest_gen {

// The whole generated source: static tables and the function `ns::function` that fills an
// AppManifest from them.
std::string emit_manifest_source(const ConfigCode& config, const AccessModel& access,
                                 const std::vector<std::uint8_t>& icon, std::string_view ns,
                                 std::string_view function);

}  // namespace manifest_gen
