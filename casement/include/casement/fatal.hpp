#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <utility>

#include "casement/result.hpp"

namespace casement {

/// The process status after an unrecoverable failure.
inline constexpr int fatal_exit_status = 101;

/// An unrecoverable failure: it ends the thread it is raised in. On the main thread the
/// process ends with its report on standard error and status 101.
class Unrecoverable : public std::exception {
 public:
  /// `where` defaults to the place that raises it, which the report names.
  Unrecoverable(std::string message, std::source_location where = std::source_location::current())
      : m_message(std::move(message)), m_where(where) {}
  /// The message, as the report writes it.
  const char* what() const noexcept override { return m_message.c_str(); }
  /// Where it was raised.
  const std::source_location& where() const { return m_where; }

 private:
  std::string m_message;
  std::source_location m_where;
};

/// Installs the terminate handler that turns any uncaught exception into the fatal report and
/// status 101. Idempotent.
void install_fatal_handler();

/// Writes the report of a failure that ended the current thread: a header naming the thread and,
/// when known, the source position, then the message.
void write_failure_report(const std::exception& failure);

/// Writes `message` on standard error as the last words of the process and exits with 101.
[[noreturn]] void fatal_exit(const std::string& message);

/// The same for a failure met inside a library's callback, on any thread, where the process can
/// no longer wind down safely: it ends at once, with no exit handler and no destructor run.
[[noreturn]] void fatal_exit_now(const std::string& message);

/// The value of `result`, or an Unrecoverable naming the result's error.
///@{
template <typename T>
T expect(Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result) throw Unrecoverable("unexpected error result: " + result.error().message, where);
  return std::move(result).value();
}

inline void expect(Result<void> result,
                   std::source_location where = std::source_location::current()) {
  if (!result) throw Unrecoverable("unexpected error result: " + result.error().message, where);
}
///@}

}  // namespace casement
