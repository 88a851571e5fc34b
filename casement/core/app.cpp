#include "casement/app.hpp"

#include <cstdlib>

#include "core/runtime.hpp"

namespace casement {

App::App(std::unique_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}
App::~App() = default;

void App::run() {
  m_runtime->run();
  std::exit(0);
}

const AppManifest& App::manifest() const { return m_runtime->manifest(); }

bool App::listen(std::string_view label, WindowListener listener) {
  return m_runtime->listen(label, std::move(listener));
}

}  // namespace casement
