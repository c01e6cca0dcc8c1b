#include "record/speaker_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

namespace {

using platform::SpeakerChange;
using platform::Ticks;
using platform::kTicksPerUs;

std::int64_t SamplesBefore(Ticks t) {
  return static_cast<std::int64_t>((static_cast<__int128>(t) * 48'000 + kTicksPerSecond - 1) / kTicksPerSecond);
}

// A run's frames, each with the changes up to its instant, to `end`.
std::vector<std::int16_t> Record(frontends::SpeakerTrack& track, const std::vector<SpeakerChange>& changes,
                                 std::uint64_t first_frame, Ticks shift, Ticks end) {
  std::vector<std::int16_t> out;
  std::size_t next = 0;
  while (next < changes.size() && changes[next].time <= shift) ++next;
  for (std::uint64_t k = first_frame; static_cast<Ticks>(k) * kFramePeriodTicks <= end; ++k) {
    const Ticks time = static_cast<Ticks>(k) * kFramePeriodTicks;
    std::vector<SpeakerChange> own;
    if (k == first_frame && shift != 0 && next > 0 && changes[next - 1].sounding) {
      own.push_back(changes[next - 1]);
      own.back().time = shift;
    }
    for (; next < changes.size() && changes[next].time <= time; ++next) own.push_back(changes[next]);
    for (SpeakerChange& change : own) change.time -= shift;
    track.OnFrame(time - shift, own, out);
  }
  track.OnEnd(end - shift, {}, out);
  return out;
}

// A track that starts at a seek's instant, with the lead-in the session
// gives, holds the samples that a track from power-on holds there: within
// a held tone, in a short gap, and after a second's silence, from which on
// the lead-in starts afresh.
TEST(SpeakerTrackTest, GivenALeadInWhenATrackStartsAtASeekThenItsSamplesAreThoseOfARunFromPowerOn) {
  const Ticks ms = platform::kTicksPerMs;
  // The wave stops low at 900.17 ms.
  const std::vector<SpeakerChange> changes = {
      {100 * ms + 7, 1084, true}, {500 * ms + 3'111, 1084, false},      {523 * ms, 600, true},
      {700 * ms + 99, 397, true}, {900 * ms + 170 * kTicksPerUs, 397, false}, {2'500 * ms + 12'345, 800, true},
      {2'800 * ms, 800, false}};
  const Ticks end = 3'000 * ms + 5;
  struct Case {
    const char* where;
    double seek_s;
    std::size_t lead_in_from;  // the first change that the lead-in holds
  };
  const Case cases[] = {{"in a held tone", 0.3, 0}, {"in a short gap", 0.51, 0}, {"in a tone after a change", 0.8, 0},
                        {"in a long silence", 2.0, 5}, {"in a tone after a long silence", 2.6, 5}};
  for (const auto kind : {frontends::TrackOrigin::PowerOn, frontends::TrackOrigin::FirstFrame}) {
    frontends::SpeakerTrack whole_track(kind);
    const std::vector<std::int16_t> whole = Record(whole_track, changes, 1, 0, end);
    ASSERT_EQ(static_cast<std::int64_t>(whole.size()),
              SamplesBefore(end) - (kind == frontends::TrackOrigin::PowerOn ? 0 : SamplesBefore(kFramePeriodTicks)));
    for (const Case& c : cases) {
      const std::string where = std::string(c.where) + (kind == frontends::TrackOrigin::PowerOn ? ", WAV" : ", video");
      const auto landing = static_cast<std::uint64_t>(c.seek_s * kTicksPerSecond / kFramePeriodTicks) + 1;
      const Ticks shift = static_cast<Ticks>(landing - 1) * kFramePeriodTicks;
      std::vector<SpeakerChange> lead_in;
      for (std::size_t i = c.lead_in_from; i < changes.size() && changes[i].time <= shift; ++i) {
        lead_in.push_back(changes[i]);
        lead_in.back().time -= shift;
      }
      frontends::SpeakerTrack track(kind);
      const bool sounding = !lead_in.empty() && lead_in.back().sounding;
      track.OnLeadIn({shift, lead_in, sounding ? 1u : 0u});
      const std::vector<std::int16_t> clip = Record(track, changes, landing, shift, end);
      // The clip's sample 0 is the whole track's first at or after the cut.
      const auto at = static_cast<std::size_t>(SamplesBefore(shift));
      ASSERT_EQ(clip.size(), whole.size() - at) << where;
      EXPECT_TRUE(std::equal(clip.begin(), clip.end(), whole.begin() + static_cast<std::ptrdiff_t>(at))) << where;
    }
  }
}

}  // namespace
