#pragma once
// Tells the Esc key from the key sequences that begin with the same byte.
// A terminal sends an arrow, a function key or Alt+key as ESC followed at
// once by more bytes; the Esc key alone is an ESC that nothing follows for
// a while.

#include <chrono>
#include <optional>
#include <string_view>

namespace frontends {

class EscapeKey {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a lone ESC waits for a sequence to go on.
  static constexpr auto kSequenceTimeout = std::chrono::milliseconds(100);

  // Takes the bytes that one read from the terminal gave at `now`.
  void Feed(std::string_view bytes, Clock::time_point now);
  // True once an ESC has stood alone for the timeout.
  bool Pressed(Clock::time_point now) const;

 private:
  std::optional<Clock::time_point> lone_since_;  // an ESC that is the last byte so far
  bool pressed_ = false;
};

}  // namespace frontends
