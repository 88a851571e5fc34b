#pragma once

#include "casement/app.hpp"
#include "core/runtime.hpp"

namespace casement {

// The runtime behind an application, for Casement's own code (builder, test hooks).
struct AppInternals {
  static Runtime& runtime(App& app) { return *app.m_runtime; }
  static const Runtime& runtime(const App& app) { return *app.m_runtime; }
};

}  // namespace casement
