#pragma once
// The speaker as a recording hears it: 48 kHz samples from the recording's
// origin on, sample n at origin + n / 48,000 s of emulated time.
//
// A track that starts at its first frame hears the changes that frame
// carries from before it only as the state its first sample sounds with.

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

// Where sample 0 of a track lies: at power-on (emulated instant 0), or at
// the instant of the first frame.
enum class TrackOrigin : std::uint8_t { PowerOn, FirstFrame };

class SpeakerTrack {
 public:
  explicit SpeakerTrack(TrackOrigin origin) : origin_kind_(origin) {}

  // Takes the changes that came with a frame and appends to out the samples
  // before the frame's instant.
  void OnFrame(platform::Ticks time, std::span<const platform::SpeakerChange> changes, std::vector<std::int16_t>& out);
  // The run's end: the samples up to `time`.
  void OnEnd(platform::Ticks time, std::span<const platform::SpeakerChange> changes, std::vector<std::int16_t>& out);

  platform::Ticks origin() const { return origin_.value_or(0); }

 private:
  // Anchors the track; returns the changes from the origin on.
  std::span<const platform::SpeakerChange> Start(platform::Ticks origin,
                                                 std::span<const platform::SpeakerChange> changes);

  void Keep(std::vector<std::int16_t>& out);

  TrackOrigin origin_kind_ = TrackOrigin::PowerOn;
  std::vector<std::int16_t> rendered_;
  std::int64_t to_drop_ = kSynthDelaySamples;
  std::int64_t kept_ = 0;
  std::optional<platform::Ticks> origin_;
  SpeakerSynth synth_{kSampleRateHz};
};

}  // namespace frontends
