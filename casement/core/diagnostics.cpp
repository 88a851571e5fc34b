/*
 * Passes diagnostic texts to one replaceable sink, with an atomic level that lets unwanted texts
 * return before taking the lock.
 */
#include "casement/diagnostics.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace casement {
namespace {

std::atomic<DiagnosticLevel> g_level{DiagnosticLevel::off};
std::mutex g_mutex;
DiagnosticSink g_sink;

}  // namespace

void set_diagnostics(DiagnosticLevel level, DiagnosticSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
  // Without a sink the level stays off, whatever was asked for.
  g_level = g_sink ? level : DiagnosticLevel::off;
}

bool diagnosing(DiagnosticLevel level) {
  return level != DiagnosticLevel::off && level <= g_level.load(std::memory_order_relaxed);
}

void diagnose(DiagnosticLevel level, std::string_view text) {
  if (!diagnosing(level)) return;
  std::lock_guard lock(g_mutex);
  // The sink may have been removed since the level check. It runs under the lock, so it must not
  // call back into diagnose.
  if (g_sink) g_sink(level, text);
}

}  // namespace casement
