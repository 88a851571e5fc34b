#pragma once

#include <string>
#include <utility>
#include <variant>

namespace casement {

/// The failure side of a Result: a human-readable description.
struct Error {
  std::string message;  ///< what a failed call or build reports, as it stands
};

/// A value or an Error; the bridge and the core return these instead of throwing.
template <typename T>
class [[nodiscard]] Result {
 public:
  /// A success; implicit, so that a function returns its value as it is.
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  /// A failure; implicit, so that `return Error{"..."};` reads as it means.
  Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

  /// Whether it holds a value rather than an Error.
  ///@{
  bool has_value() const { return m_state.index() == 0; }
  explicit operator bool() const { return has_value(); }
  ///@}

  /// The value; on a failure these throw std::bad_variant_access (fatal.hpp's expect() names
  /// the error instead).
  ///@{
  T& value() & { return std::get<0>(m_state); }
  const T& value() const& { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  ///@}

  /// The error; on a success this throws std::bad_variant_access.
  const Error& error() const { return std::get<1>(m_state); }

 private:
  std::variant<T, Error> m_state;
};

/// Success or an Error, for work that has no value to give.
template <>
class [[nodiscard]] Result<void> {
 public:
  /// A success.
  Result() = default;
  /// A failure.
  Result(Error error) : m_error(std::move(error)), m_failed(true) {}

  /// Whether it succeeded.
  ///@{
  bool has_value() const { return !m_failed; }
  explicit operator bool() const { return has_value(); }
  ///@}
  /// The error; an empty message on a success.
  const Error& error() const { return m_error; }

 private:
  Error m_error;
  bool m_failed = false;
};

}  // namespace casement
