#pragma once
// The PC speaker as audio: a square wave at 1,193,181 Hz / reload, switched at
// the emulated instants of the speaker's changes.
//
// Each edge of the wave is placed at its exact instant as a band-limited step
// (a windowed-sinc step, 16 samples either side), so the wave has no aliasing
// products; the output therefore lags emulated time by those 16 samples
// (a third of a millisecond at 48 kHz). The gate opens and closes with a
// 1 ms ramp, and a gentle high-pass and low-pass give the soft response of a
// small speaker. Sample instants come from integer ticks, so an hour of
// audio does not drift by a single sample.
//
// Instants within the synthesis are exact fractions of a sample, and a
// quarter of a second after the speaker falls silent the synthesis comes to
// rest, in the state of a new one. Two syntheses anchored a whole number of
// samples apart that hear the same changes from a rest on therefore render
// the same samples, bit for bit: a recording that starts at a seek's instant
// holds what a recording from power-on holds there.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/pit_speaker.h"
#include "platform/retrace.h"

namespace frontends {

// The rate of every sound the front ends play or record.
inline constexpr int kSampleRateHz = 48'000;

// How many samples the output runs behind emulated time: half the width of
// the band-limited step, so that every edge that can shape a sample is known.
inline constexpr int kSynthDelaySamples = 16;

// How long after the gate has closed (and its ramp has run down) the
// synthesis comes to rest, in seconds: every filter has long decayed below
// anything a 16-bit sample shows.
inline constexpr double kSynthRestSeconds = 0.25;

class SpeakerSynth {
 public:
  explicit SpeakerSynth(int sample_rate_hz = kSampleRateHz);

  // Applies changes (time-ordered, emulated instants) and renders every
  // sample whose instant is before `until`; appends to out. Sample n is at
  // emulated instant start + n / rate, where start is the anchor.
  void Render(std::span<const platform::SpeakerChange> changes, platform::Ticks until,
              std::vector<std::int16_t>& out);
  // The emulated instant of sample 0 (default 0). Call before the first Render.
  void Anchor(platform::Ticks start);

 private:
  // An instant from the anchor, in 1 / kUnitsPerSample of a sample: both a
  // tick and a count of the timer's clock are whole numbers of these.
  using Position = __int128;
  static constexpr std::int64_t kUnitsPerSample = platform::kTicksPerSecond * platform::kPitClockHz;

  struct Edge {
    Position position = 0;
    float step = 0.0f;
  };
  struct GateEvent {
    Position position = 0;
    bool open = false;
  };

  // Whether sample n's instant is at or before emulated instant t.
  bool SampleAtOrBefore(std::int64_t n, platform::Ticks t) const;
  Position PositionOf(platform::Ticks t) const;
  void GenerateEdgesBefore(Position limit);
  void ApplyChange(const platform::SpeakerChange& change);
  void EmitSample(std::vector<std::int16_t>& out);
  // The state of a new synthesis, once the speaker has been silent long enough.
  void ComeToRest();

  int sample_rate_hz_ = kSampleRateHz;
  std::int64_t units_per_pit_count_ = 0;
  std::int64_t units_per_tick_ = 0;
  platform::Ticks start_ = 0;
  std::int64_t next_sample_ = 0;
  std::int64_t rest_samples_ = 0;
  std::int64_t quiet_samples_ = 0;  // rest_samples_ once at rest

  // The wave: level +1 or -1, and while it runs, where its next edge falls.
  float level_ = 1.0f;
  bool running_ = false;
  Position wave_origin_ = 0;
  std::int64_t next_edge_count_ = 0;
  std::int64_t high_counts_ = 0;
  std::int64_t low_counts_ = 0;
  bool next_edge_falls_ = true;
  std::deque<Edge> edges_;     // edges whose band-limited step is still settling
  float settled_level_ = 1.0f;  // the sum of all steps that have settled
  std::deque<GateEvent> gate_events_;
  bool gate_open_ = false;
  float gate_level_ = 0.0f;
  float gate_step_ = 0.0f;

  // Speaker response: a one-pole high-pass, then two one-pole low-passes.
  float hp_coeff_ = 0.0f;
  float hp_prev_in_ = 0.0f;
  float hp_prev_out_ = 0.0f;
  float lp_coeff_ = 0.0f;
  float lp1_ = 0.0f;
  float lp2_ = 0.0f;
};

}  // namespace frontends
