/*
 * Feeds EscapeKey the bytes a terminal would send, each read with its own arrival time, then asks
 * once whether the Esc key was pressed. Times are passed in as arguments, so nothing here has to
 * wait. A lone Esc counts once 100 ms have passed: 99 is too early, 100 is enough.
 */
#include "terminal/escape_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using frontends::EscapeKey;
using std::chrono::milliseconds;

TEST(EscapeKeyTest, GivenWhatTheTerminalSendsWhenTheTimeoutPassesThenOnlyALoneEscIsTheEscKey) {
  struct Read {
    std::string bytes;
    int at_ms;
  };
  struct Case {
    std::string what;
    std::vector<Read> reads;
    int asked_at_ms;
    bool pressed;
  };
  const std::vector<Case> cases = {
      {"Esc alone, waited out", {{"\x1b", 0}}, 100, true},
      {"Esc alone, not yet waited out", {{"\x1b", 0}}, 99, false},
      {"an arrow in one read", {{"\x1b[A", 0}}, 1000, false},
      {"an arrow split over two reads", {{"\x1b", 0}, {"[A", 5}}, 1000, false},
      {"a function key", {{"\x1bOP", 0}}, 1000, false},
      {"Alt+x", {{"\x1bx", 0}}, 1000, false},
      {"Esc, then a key after the timeout", {{"\x1b", 0}, {"a", 150}}, 150, true},
      {"two Escs in one read: the second stands alone", {{"\x1b\x1b", 0}}, 100, true},
      {"an arrow, then Esc in the same read", {{"\x1b[A\x1b", 0}}, 100, true},
      {"ordinary keys", {{"q\r ", 0}}, 1000, false},
  };
  for (const Case& c : cases) {
    const EscapeKey::Clock::time_point start{};
    EscapeKey key;
    // The reads all go in before the question, so with "a" fed at 150 ms the key must still report
    // the Esc that timed out at 100.
    for (const Read& read : c.reads) key.Feed(read.bytes, start + milliseconds(read.at_ms));
    EXPECT_EQ(key.Pressed(start + milliseconds(c.asked_at_ms)), c.pressed) << c.what;
  }
}

}  // namespace
