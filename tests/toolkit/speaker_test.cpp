#include <gtest/gtest.h>

#include <vector>

#include "support/pc_fixture.h"
#include "toolkit/speaker.h"

namespace {

class SpeakerTest : public testing_support::PcFixture {};

TEST_F(SpeakerTest, GivenFrequenciesWhenToneStartedThenTimerGetsTruncatedDivisorLowByteFirst) {
  struct Case {
    std::uint16_t hz;
    std::uint32_t reload;
  };
  const Case cases[] = {{1100, 1084}, {3000, 397}, {2500, 477}, {1000, 1193}, {19, 62799}, {18, 751}};
  for (const Case& c : cases) {
    toolkit::PlayTone(c.hz);
    EXPECT_EQ(platform::g_pc.speaker.reload, c.reload) << c.hz << " Hz";
  }
}

TEST_F(SpeakerTest, GivenToneAndSilenceWhenCalledThenOnlyGateBitsOfPort61Change) {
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
  // The sounding changes in order: a change per new frequency, the turning
  // frequencies set twice in a row count once.
  std::vector<int> heard;
  std::vector<platform::SpeakerChange> all = sink.speaker;
  all.insert(all.end(), platform::g_pc.speaker.changes.begin(), platform::g_pc.speaker.changes.end());
  int silences = 0;
  for (const auto& change : all) {
    if (change.sounding) {
      heard.push_back(static_cast<int>(platform::kPitClockHz / change.reload));
      EXPECT_EQ(change.time % platform::kFramePeriodTicks, 0) << "tones start at a retrace";
    } else {
      ++silences;
    }
  }
  std::vector<int> expected;
  auto up = [&](int last) { for (int i = 1; i <= last; ++i) expected.push_back(1193181 / (1193181 / (1000 + 100 * i))); };
  auto down = [&](int first) { for (int i = first; i >= 1; --i) expected.push_back(1193181 / (1193181 / (1000 + 100 * i))); };
  up(15); down(15); up(20); up(18); up(15); down(15);
  // Repeated turning frequencies make no new change.
  std::vector<int> deduplicated;
  for (int f : expected) {
    if (deduplicated.empty() || deduplicated.back() != f) deduplicated.push_back(f);
  }
  EXPECT_EQ(heard, deduplicated);
  EXPECT_EQ(silences, 3);
}

}  // namespace
