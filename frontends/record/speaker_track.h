#pragma once
// The speaker as a recording hears it: 48 kHz samples from the recording's
// origin on, sample n at origin + n / 48,000 s of emulated time.
//
// The track renders what happened before its origin too (the changes its
// first frame carries from before it, and a seek's lead-in) and keeps only
// the samples from the origin on, so that its first samples sound as they
// do at the same instants of a run played from power-on. A track of a run
// that starts at a seek's instant puts its origin on that run's sample
// grid: its samples are that run's samples, one for one.

#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "audio/speaker_synth.h"
#include "platform/pit_speaker.h"
#include "platform/retrace.h"
#include "session/sink.h"

namespace frontends {

// Where sample 0 of a track lies: at power-on (emulated instant 0), or at
// the instant of the first frame; for a run that starts at a seek's
// instant, at the first sample from there of a run from power-on.
enum class TrackOrigin : std::uint8_t { PowerOn, FirstFrame };

// The shortest span of emulated time that is a whole number of samples:
// 125 us, 6 samples at 48 kHz.
inline constexpr platform::Ticks kSampleGridTicks =
    platform::kTicksPerSecond / std::gcd(platform::kTicksPerSecond, platform::Ticks{kSampleRateHz});

class SpeakerTrack {
 public:
  explicit SpeakerTrack(TrackOrigin origin) : origin_kind_(origin) {}

  // What came before a seek's first frame; heard before that frame.
  void OnLeadIn(const session::LeadIn& lead_in);
  // What came just after the end of the run; heard before OnEnd.
  void OnLeadOut(std::span<const platform::SpeakerChange> changes);
  // Takes the changes that came with a frame and appends to out the samples
  // before the frame's instant.
  void OnFrame(platform::Ticks time, std::span<const platform::SpeakerChange> changes, std::vector<std::int16_t>& out);
  // The run's end: the samples up to `time`.
  void OnEnd(platform::Ticks time, std::span<const platform::SpeakerChange> changes, std::vector<std::int16_t>& out);

  // The instant of sample 0, to the tick at or before it.
  platform::Ticks origin() const;

 private:
  // Anchors the track, for sample 0 at the first sample at or after
  // `nominal`; gives the changes to render, those before it too.
  std::span<const platform::SpeakerChange> Start(platform::Ticks nominal,
                                                 std::span<const platform::SpeakerChange> changes);

  void Keep(std::vector<std::int16_t>& out);

  TrackOrigin origin_kind_ = TrackOrigin::PowerOn;
  std::vector<std::int16_t> rendered_;
  std::int64_t to_drop_ = kSynthDelaySamples;
  std::int64_t kept_ = 0;
  // Where the synthesis starts, and the samples from there before sample 0.
  std::optional<platform::Ticks> anchor_;
  std::int64_t skipped_ = 0;
  // A seek's lead-in, until the first frame.
  std::optional<platform::Ticks> shift_;
  std::size_t repeated_ = 0;
  std::vector<platform::SpeakerChange> lead_in_;
  std::vector<platform::SpeakerChange> lead_out_;
  SpeakerSynth synth_{kSampleRateHz};
};

}  // namespace frontends
