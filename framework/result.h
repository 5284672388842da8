/*
 * Carries either a result or an error message through return values. Both constructors are
 * implicit, so a function can return a plain value or an Error, and callers test the Result before
 * reading it.
 */
#pragma once
// Errors are values: a Result holds a value or an Error carrying the user's (Portuguese) message.

#include <string>
#include <utility>
#include <variant>

namespace vamoli {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // The index picks the alternative explicitly, so no conversion between T and Error can select
  // the wrong one.
  Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return m_v.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // Throws std::bad_variant_access when an Error is held, so test ok() first.
  T& value() & { return std::get<0>(m_v); }
  const T& value() const& { return std::get<0>(m_v); }
  T&& value() && { return std::get<0>(std::move(m_v)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(m_v); }
  Error&& error() && { return std::get<1>(std::move(m_v)); }

 private:
  std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error)), m_ok(false) {}  // NOLINT

  bool ok() const noexcept { return m_ok; }
  explicit operator bool() const noexcept { return m_ok; }
  // Unlike the general template, this doesn't throw on success: the message is just empty.
  const Error& error() const& { return m_error; }

 private:
  Error m_error;
  bool m_ok = true;
};

inline Result<void> success() { return {}; }

}  // namespace vamoli
