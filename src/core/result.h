// Errors as values: a Result holds either a value or an error (a text by default).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vm {

template <class E>
struct Err {
  E error;
};

template <class E>
Err(E) -> Err<E>;

inline Err<std::string> fail(std::string message) { return Err<std::string>{std::move(message)}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  // Implicit, so a function can return a plain value; in_place_index keeps this working when T and
  // E are the same type, as in Result<std::string>.
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // Any Err<F> whose error converts to E is taken, so Err{"text"} gives a std::string error.
  template <class F>
  Result(Err<F> err) : data_(std::in_place_index<1>, E(std::move(err.error))) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // std::get throws std::bad_variant_access when the Result holds an error.
  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  const E& error() const& { return std::get<1>(data_); }
  E&& error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, E> data_;
};

// Success without a value.
struct Unit {};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  // A default-constructed Result is a success; error() then returns a default-constructed E.
  Result() = default;
  template <class F>
  Result(Err<F> err) : error_(E(std::move(err.error))), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace vm
