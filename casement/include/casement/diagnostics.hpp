#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace casement {

/// How much the shell reports about its own work. Off by default, with no sink, so that nothing
/// is written anywhere unless an application asks for it.
enum class DiagnosticLevel { off, error, debug };

/// Takes one record; called on whichever thread the work ran.
using DiagnosticSink = std::function<void(DiagnosticLevel, std::string_view)>;

/// Sends records up to `level` to `sink`; call before the application is built.
void set_diagnostics(DiagnosticLevel level, DiagnosticSink sink);

/// Whether records of `level` go anywhere; the text of one that does not is never made.
bool diagnosing(DiagnosticLevel level);

/// Hands a record to the sink, if its level is on.
void diagnose(DiagnosticLevel level, std::string_view text);

}  // namespace casement
