#pragma once
// The keys a terminal sends, as the key table knows them. An arrow, PgUp,
// Home or Alt+key comes as ESC followed at once by more bytes; the Esc key
// alone is an ESC that nothing follows for a while. Keys the table does not
// know, and sequences with modifiers, are passed over.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/controls.h"

namespace frontends {

class TerminalKeys {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a lone ESC waits for a sequence to go on.
  static constexpr auto kSequenceTimeout = std::chrono::milliseconds(100);

  // Takes the bytes that one read from the terminal gave at `now`.
  void Feed(std::string_view bytes, Clock::time_point now);
  // The keys told so far, an ESC among them once it has stood alone for
  // the timeout; each is given once.
  std::vector<Key> Take(Clock::time_point now);
  // Whether an ESC waits to be told from a sequence.
  bool waiting() const { return !pending_.empty(); }

 private:
  void Byte(char byte, Clock::time_point now);
  void EndSequence();

  std::string pending_;  // an escape sequence so far
  std::optional<Clock::time_point> pending_since_;
  std::vector<Key> keys_;
};

}  // namespace frontends
