/*
 * Gives application code its handle on the running program. App owns the Runtime and forwards to
 * it, going through to the platform backend for monitors and the cursor.
 */
#include "casement/app.hpp"

#include <cstdlib>

#include "core/runtime.hpp"

namespace casement {

App::App(std::unique_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}
App::~App() = default;

void App::run() {
  m_runtime->run();
  // std::exit does not unwind the stack, so an App held by a caller's local variable is not
  // destroyed; cleanup that must happen belongs before this point.
  std::exit(0);
}

const AppManifest& App::manifest() const { return m_runtime->manifest(); }

bool App::listen(std::string_view label, WindowListener listener) {
  return m_runtime->listen(label, std::move(listener));
}

std::vector<std::string> App::window_labels() const { return m_runtime->window_labels(); }

std::optional<WindowState> App::window(std::string_view label) const {
  return m_runtime->window_state(label);
}

bool App::toggle_maximize(std::string_view label) { return m_runtime->toggle_maximize(label); }

bool App::evaluate(std::string_view label, const std::string& script) {
  return m_runtime->evaluate(label, script);
}

std::vector<Monitor> App::monitors() const { return m_runtime->backend().monitors(); }

std::optional<Monitor> App::primary_monitor() const {
  auto& backend = m_runtime->backend();
  const auto index = backend.primary_monitor_index();
  auto all = backend.monitors();
  // The index and the list come from separate backend calls, so they may disagree: index 2 with
  // two monitors yields no monitor instead of a read past the end.
  if (!index || *index >= all.size()) return std::nullopt;
  return std::move(all[*index]);
}

PhysicalPosition App::cursor_position() const { return m_runtime->backend().cursor_position(); }

const std::vector<std::string>& App::arguments() const { return m_runtime->arguments(); }

}  // namespace casement
