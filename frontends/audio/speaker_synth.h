#pragma once
// The PC speaker as audio: a square wave at 1,193,181 Hz / reload, switched at
// the emulated instants of the speaker's changes.
//
// The wave is band-limited (each edge is a polyBLEP step), then shaped like a
// small speaker: a gentle high-pass that also keeps the cone's motion
// continuous when the gate opens or closes, and a soft low-pass. Sample
// instants come from integer ticks, so an hour of audio does not drift.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/pit_speaker.h"
#include "platform/retrace.h"

namespace frontends {

class SpeakerSynth {
 public:
  explicit SpeakerSynth(int sample_rate_hz = 48000);

  // Applies changes (time-ordered, emulated instants) and renders every
  // sample whose instant is before `until`; appends to out. Sample n is at
  // emulated instant start + n / rate, where start is the anchor.
  void Render(std::span<const platform::SpeakerChange> changes, platform::Ticks until,
              std::vector<std::int16_t>& out);
  // The emulated instant of sample 0 (default 0). Call before the first Render.
  void Anchor(platform::Ticks start);

  int sample_rate_hz() const { return sample_rate_hz_; }
  // Samples rendered so far.
  std::int64_t samples_rendered() const { return next_sample_; }

 private:
  platform::Ticks InstantOf(std::int64_t sample) const;
  float NextSample(platform::Ticks sample_time);
  void ApplyChange(const platform::SpeakerChange& change);

  int sample_rate_hz_ = 48000;
  platform::Ticks start_ = 0;
  std::int64_t next_sample_ = 0;

  // The square wave: phase in [0, 1) over one period, and the speaker's state.
  bool sounding_ = false;
  std::uint32_t reload_ = 65536;
  double phase_ = 0.0;
  double phase_step_ = 0.0;  // cycles per sample
  float gate_level_ = 0.0f;  // eases towards 1 while sounding, 0 while not
  // Speaker shaping: one-pole high-pass and a two-pole low-pass.
  float hp_prev_in_ = 0.0f;
  float hp_prev_out_ = 0.0f;
  float lp1_ = 0.0f;
  float lp2_ = 0.0f;
  float hp_coeff_ = 0.0f;
  float lp_coeff_ = 0.0f;
  float gate_step_ = 0.0f;
};

}  // namespace frontends
