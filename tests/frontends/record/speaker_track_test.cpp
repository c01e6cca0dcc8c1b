#include "record/speaker_track.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::kFramePeriodTicks;
using platform::kTicksPerSecond;

// Rising zero crossings among samples [begin, end).
int RisingCrossings(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end) {
  int crossings = 0;
  for (std::size_t i = begin; i + 1 < end; ++i) crossings += samples[i] < 0 && samples[i + 1] >= 0 ? 1 : 0;
  return crossings;
}

TEST(SpeakerTrackTest, GivenATrackFromItsFirstFrameWhenThatFrameCarriesAnEarlierChangeThenSoundStartsWithThatState) {
  frontends::SpeakerTrack track(frontends::TrackOrigin::FirstFrame);
  std::vector<std::int16_t> out;
  const platform::SpeakerChange on{kFramePeriodTicks / 2, 1084, true};
  track.OnFrame(3 * kFramePeriodTicks, std::span(&on, 1), out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(track.origin(), 3 * kFramePeriodTicks);
  track.OnFrame(4 * kFramePeriodTicks, {}, out);
  track.OnEnd(3 * kFramePeriodTicks + kTicksPerSecond, {}, out);
  ASSERT_EQ(out.size(), 48'000u);
  // The tone from before the origin sounds from the first sample:
  // 1,193,181 / 1084 = 1,100.7 Hz, 440 periods from 0.1 s to 0.5 s.
  EXPECT_NE(out[0], 0);
  EXPECT_NEAR(RisingCrossings(out, 4'800, 24'000), 440, 1);
}

}  // namespace
