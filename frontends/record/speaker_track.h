#pragma once
// The speaker as a recording hears it: 48 kHz samples from the recording's
// origin on, sample n at origin + n / 48,000 s of emulated time.
//
// Frames flagged `skipping` are not recorded, and neither is their sound:
// the origin is then the first played frame, and the speaker's state at that
// instant carries over from the last change seen while skipping.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/speaker_synth.h"
#include "platform/pit_speaker.h"
#include "platform/retrace.h"

namespace frontends {

// The synthesis runs kSynthDelaySamples behind emulated time; the track
// takes that back out.

class SpeakerTrack {
 public:
  // `origin_at_zero`: without skipped frames the track starts at emulated
  // instant 0 rather than at the first frame.
  explicit SpeakerTrack(bool origin_at_zero) : origin_at_zero_(origin_at_zero) {}

  // Takes the changes that came with a frame and appends to out the samples
  // before the frame's instant. Returns false for a skipped frame.
  bool OnFrame(platform::Ticks time, bool skipping, std::span<const platform::SpeakerChange> changes,
               std::vector<std::int16_t>& out);
  // The run's end: the samples up to `time`.
  void OnEnd(platform::Ticks time, std::span<const platform::SpeakerChange> changes, std::vector<std::int16_t>& out);

  platform::Ticks origin() const { return origin_.value_or(0); }

 private:
  // Anchors the track; returns the changes from the origin on.
  std::span<const platform::SpeakerChange> Start(platform::Ticks origin,
                                                 std::span<const platform::SpeakerChange> changes);

  void Keep(std::vector<std::int16_t>& out);

  bool origin_at_zero_ = true;
  std::vector<std::int16_t> rendered_;
  std::int64_t to_drop_ = kSynthDelaySamples;
  std::int64_t kept_ = 0;
  bool skipped_any_ = false;
  std::optional<platform::Ticks> origin_;
  std::optional<platform::SpeakerChange> state_while_skipping_;
  SpeakerSynth synth_{kSampleRateHz};
};

}  // namespace frontends
