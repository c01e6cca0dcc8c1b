#pragma once
// What the host's file operations give back: a value, or the Failure that
// stopped them. The failure's line says what failed and why ("cannot write
// x.wav: No space left on device") without the program's name, which
// Printed() adds as the line goes out. std::expected would do, but neither
// the C++20 library here nor the WebAssembly build's has it.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace host {

struct Failure {
  std::string line;
  int error_number = 0;  // errno, where a system call failed

  // The line as the user reads it.
  std::string Printed() const { return "quorl: " + line; }
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Failure& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Failure& error() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
};

using Status = Result<void>;

}  // namespace host
