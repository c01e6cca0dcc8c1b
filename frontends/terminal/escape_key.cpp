#include "terminal/escape_key.h"

namespace frontends {

namespace {
constexpr char kEscape = '\x1b';
}

void EscapeKey::Feed(std::string_view bytes, Clock::time_point now) {
  for (const char byte : bytes) {
    // An ESC that the next byte follows within the timeout began a sequence.
    if (lone_since_ && now - *lone_since_ >= kSequenceTimeout) pressed_ = true;
    lone_since_.reset();
    if (byte == kEscape) lone_since_ = now;
  }
}

bool EscapeKey::Pressed(Clock::time_point now) const {
  return pressed_ || (lone_since_ && now - *lone_since_ >= kSequenceTimeout);
}

}  // namespace frontends
