/*
 * Feeds a key decoder the bytes a terminal would send, each read with its own time, and compares
 * the keys it gives back. The Esc byte also starts longer sequences, so the decoder has to hold it
 * until more bytes or enough time decide what it was. Time is passed in, so no case has to sleep.
 */
#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using frontends::Key;
using frontends::TerminalKeys;
using std::chrono::milliseconds;

TEST(TerminalKeysTest, GivenWhatTheTerminalSendsThenTheTableKeysAreToldAndOnlyALoneEscIsTheEscKey) {
  struct Read {
    std::string bytes;
    // Milliseconds after the case's start, as is asked_at_ms.
    int at_ms;
  };
  struct Case {
    std::string what;
    std::vector<Read> reads;
    int asked_at_ms;
    std::vector<Key> keys;
  };
  // The first two cases pin the limit: a lone Esc is held at 99 ms and told at 100. A key fed at
  // 150 ms must come after the Esc that ran out before it.
  const std::vector<Case> cases = {
      {"Esc alone, waited out", {{"\x1b", 0}}, 100, {Key::Escape}},
      {"Esc alone, not yet waited out", {{"\x1b", 0}}, 99, {}},
      {"an arrow in one read", {{"\x1b[D", 0}}, 1000, {Key::Left}},
      {"an arrow split over two reads", {{"\x1b", 0}, {"[C", 5}}, 1000, {Key::Right}},
      {"arrows in application cursor mode", {{"\x1bOD\x1bOC", 0}}, 1000, {Key::Left, Key::Right}},
      {"PgUp, PgDn and the Homes", {{"\x1b[5~\x1b[6~\x1b[H\x1b[1~\x1bOH", 0}}, 1000,
       {Key::PageUp, Key::PageDown, Key::Home, Key::Home, Key::Home}},
      {"Ctrl+Right and F1 are passed over", {{"\x1b[1;5C\x1bOP", 0}}, 1000, {}},
      {"Alt+q is not q", {{"\x1bq", 0}}, 1000, {}},
      {"Esc, then a key after the timeout", {{"\x1b", 0}, {"q", 150}}, 150, {Key::Escape, Key::Q}},
      {"two Escs in one read: the second stands alone", {{"\x1b\x1b", 0}}, 100, {Key::Escape}},
      {"an arrow, then Esc in the same read", {{"\x1b[A\x1b", 0}}, 100, {Key::Escape}},
      {"the player's letters", {{" .,smoq?fx\r", 0}}, 1000,
       {Key::Space, Key::Period, Key::Comma, Key::S, Key::M, Key::O, Key::Q, Key::Question}},
  };
  for (const Case& c : cases) {
    const TerminalKeys::Clock::time_point start{};
    // A new decoder for each case, so that a held Esc cannot leak into the next.
    TerminalKeys keys;
    for (const Read& read : c.reads) keys.Feed(read.bytes, start + milliseconds(read.at_ms));
    EXPECT_EQ(keys.Take(start + milliseconds(c.asked_at_ms)), c.keys) << c.what;
  }
}

}  // namespace
