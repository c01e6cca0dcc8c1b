/*
 * Checks the PC speaker at three levels: the timer's reload value, the gate bits of port 61h, and
 * the title jingle as a sequence of recorded changes. The expected jingle is built from rows of
 * steps through JingleReload and compared, in order, with what the sink and the machine recorded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/jingle.h"
#include "support/pc_fixture.h"
#include "toolkit/speaker.h"

namespace {

class SpeakerTest : public testing_support::PcFixture {};

TEST_F(SpeakerTest, GivenFrequenciesWhenToneStartedThenTimerGetsTruncatedDivisorLowByteFirst) {
  struct Case {
    std::uint16_t hz;
    std::uint32_t reload;
  };
  // The reload is the timer clock over the frequency, rounded down and kept to 16 bits: at 18 Hz
  // the quotient 66287 wraps to 66287 - 65536 = 751.
  const Case cases[] = {{1100, 1084}, {3000, 397}, {2500, 477}, {1000, 1193}, {19, 62799}, {18, 751}};
  for (const Case& c : cases) {
    toolkit::PlayTone(c.hz);
    EXPECT_EQ(platform::g_pc.speaker.reload, c.reload) << c.hz << " Hz";
  }
}

TEST_F(SpeakerTest, GivenToneAndSilenceWhenCalledThenOnlyGateBitsOfPort61Change) {
  // A4h has both gate bits clear, so a tone adds 3 and silence takes it off again; the upper six
  // bits have to survive both.
  platform::Out(0x61, 0xA4);
  toolkit::PlayTone(1100);
  EXPECT_EQ(platform::In(0x61), 0xA7);
  toolkit::SilenceSpeaker();
  EXPECT_EQ(platform::In(0x61), 0xA4);
}

TEST_F(SpeakerTest, GivenTitleJingleWhenPlayedThenEveryStepOneRetraceApartAndSilentAfter) {
  toolkit::PlayTitleJingle();
  EXPECT_EQ(platform::g_pc.clock.now / platform::kFramePeriodTicks, 163);
  EXPECT_EQ(platform::In(0x61) & 0x03, 0);
  // The speaker's changes in order, 0 for a silence. Setting the reload it
  // already sounds is no change: a row that starts on the step the row
  // before ended on starts one step further.
  struct Row {
    int first_step, last_step;
    bool silence_after;
  };
  const Row rows[] = {{1, 15, false}, {14, 1, false}, {2, 20, true}, {1, 18, true}, {1, 15, false}, {14, 1, true}};
  std::vector<std::uint32_t> expected;
  for (const Row& row : rows) {
    const int direction = row.last_step >= row.first_step ? 1 : -1;
    // Runs up or down with the last step included: the row {14, 1} ends when step reaches 0.
    for (int step = row.first_step; step != row.last_step + direction; step += direction) {
      expected.push_back(testing_support::JingleReload(step));
    }
    if (row.silence_after) expected.push_back(0);
  }
  // The comparison goes by order, so the sink's changes are put ahead of those the machine still
  // holds.
  std::vector<platform::SpeakerChange> all = sink.speaker;
  all.insert(all.end(), platform::g_pc.speaker.changes.begin(), platform::g_pc.speaker.changes.end());
  std::vector<std::uint32_t> heard;
  for (const auto& change : all) {
    heard.push_back(change.sounding ? change.reload : 0);
    if (change.sounding) {
      EXPECT_EQ(change.time % platform::kFramePeriodTicks, 0) << "tones start at a retrace";
    }
  }
  EXPECT_EQ(heard, expected);
}

}  // namespace
