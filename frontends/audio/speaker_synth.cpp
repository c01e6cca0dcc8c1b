/*
 * Turns timed speaker changes into 16-bit samples: a square wave made of band-limited steps, then
 * gated, filtered and scaled. Render alternates between emitting the samples up to a change and
 * letting ApplyChange alter the wave. Edges and gate events wait in queues that rely on changes
 * arriving in time order, because the output runs behind its input. Anchor sets the instant of
 * sample 0, from which times are measured.
 */
#include "audio/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace frontends {

namespace {

using Wide = __int128;

// The band-limited step reaches from kBlepHalfWidth samples before an edge to
// kBlepHalfWidth after it, tabulated at kBlepPhases points per sample.
constexpr int kBlepHalfWidth = kSynthDelaySamples;
constexpr int kBlepPhases = 64;
// The extra point lets both ends of the step be tabulated.
constexpr int kBlepPoints = 2 * kBlepHalfWidth * kBlepPhases + 1;
// The step's band edge as a fraction of the sample rate: about 20 kHz at 48 kHz.
constexpr double kBlepCutoff = 0.42;

constexpr double kGateRampSeconds = 0.001;
constexpr double kHighPassHz = 120.0;
constexpr double kLowPassHz = 9000.0;
constexpr float kOutputAmplitude = 0.3f * 32767.0f;

// The integral of a Blackman-windowed sinc, scaled to rise from 0 to 1.
std::array<float, kBlepPoints> MakeBlepTable() {
  constexpr int kSubsteps = 16;
  std::array<double, kBlepPoints> sums{};
  double total = 0.0;
  const double half = static_cast<double>(kBlepHalfWidth);
  for (int i = 1; i < kBlepPoints; ++i) {
    for (int s = 0; s < kSubsteps; ++s) {
      // The middle of each of the 16 slices between two table points, so the sum is a
      // midpoint-rule integral.
      const double u = -half + (static_cast<double>(i - 1) + (s + 0.5) / kSubsteps) / kBlepPhases;
      const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * u / half) + 0.08 * std::cos(2 * std::numbers::pi * u / half);
      const double x = 2.0 * kBlepCutoff * u;
      const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      total += w * sinc;
    }
    sums[static_cast<std::size_t>(i)] = total;
  }
  std::array<float, kBlepPoints> table{};
  // Dividing by the full sum makes the first entry exactly 0 and the last exactly 1, so a finished
  // step leaves no error in the level.
  for (int i = 0; i < kBlepPoints; ++i) table[static_cast<std::size_t>(i)] = static_cast<float>(sums[static_cast<std::size_t>(i)] / total);
  return table;
}

const std::array<float, kBlepPoints>& BlepTable() {
  static const std::array<float, kBlepPoints> table = MakeBlepTable();
  return table;
}

// The band-limited step at `offset` samples after its edge (|offset| < half width).
float BlepAt(double offset) {
  // An offset of 0 lands in the middle of the table. An offset below minus the half width would
  // give a negative index, which the caller has to rule out.
  const double index = (offset + kBlepHalfWidth) * kBlepPhases;
  const auto i = static_cast<std::size_t>(index);
  const auto frac = static_cast<float>(index - static_cast<double>(i));
  const auto& table = BlepTable();
  if (i + 1 >= table.size()) return 1.0f;
  return table[i] + (table[i + 1] - table[i]) * frac;
}

}  // namespace

// Positions count units so fine that a tick and a timer count are both whole numbers of them, so
// edge times carry no rounding. quiet_samples_ starts at its limit, which puts a new synthesis at
// rest.
SpeakerSynth::SpeakerSynth(int sample_rate_hz)
    : sample_rate_hz_(sample_rate_hz),
      units_per_pit_count_(static_cast<std::int64_t>(sample_rate_hz) * platform::kTicksPerSecond),
      units_per_tick_(static_cast<std::int64_t>(sample_rate_hz) * platform::kPitClockHz),
      rest_samples_(static_cast<std::int64_t>(kSynthRestSeconds * sample_rate_hz)),
      quiet_samples_(rest_samples_),
      gate_step_(static_cast<float>(1.0 / (kGateRampSeconds * sample_rate_hz))),
      hp_coeff_(static_cast<float>(std::exp(-2.0 * std::numbers::pi * kHighPassHz / sample_rate_hz))),
      lp_coeff_(static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * kLowPassHz / sample_rate_hz))) {
  // Builds the shared table now rather than during the first rendered frame.
  BlepTable();
}

void SpeakerSynth::Anchor(platform::Ticks start) {
  start_ = start;
  next_sample_ = 0;
}

bool SpeakerSynth::SampleAtOrBefore(std::int64_t n, platform::Ticks t) const {
  // Compares n / sample rate with elapsed ticks / ticks per second, multiplied out so that nothing
  // is rounded.
  return static_cast<Wide>(n) * platform::kTicksPerSecond <= static_cast<Wide>(t - start_) * sample_rate_hz_;
}

SpeakerSynth::Position SpeakerSynth::PositionOf(platform::Ticks t) const {
  return static_cast<Position>(t - start_) * units_per_tick_;
}

void SpeakerSynth::GenerateEdgesBefore(Position limit) {
  while (running_) {
    // Counted from the wave's origin rather than from the previous edge. An edge exactly at the
    // limit is left out: when a change falls there, the change decides what happens at that
    // instant.
    const Position position = wave_origin_ + static_cast<Position>(next_edge_count_) * units_per_pit_count_;
    if (position >= limit) return;
    const float step = next_edge_falls_ ? -2.0f : 2.0f;
    edges_.push_back(Edge{position, step});
    level_ += step;
    next_edge_count_ += next_edge_falls_ ? low_counts_ : high_counts_;
    next_edge_falls_ = !next_edge_falls_;
  }
}

void SpeakerSynth::ApplyChange(const platform::SpeakerChange& change) {
  const Position position = PositionOf(change.time);
  GenerateEdgesBefore(position);
  if (change.sounding) {
    // Writing the timer's command byte sets its output high; the new count
    // then runs from that instant, high for (N + 1) / 2 counts, low for N / 2.
    if (level_ < 0.0f) {
      // From -1 to 1 is a step of 2. A wave that is already high gets no edge, only a new origin.
      edges_.push_back(Edge{position, 2.0f});
      level_ = 1.0f;
    }
    running_ = true;
    wave_origin_ = position;
    // A reload of 5 stays high for 3 counts and low for 2: it falls at count 3 and rises at count
    // 5.
    high_counts_ = (static_cast<std::int64_t>(change.reload) + 1) / 2;
    low_counts_ = static_cast<std::int64_t>(change.reload) / 2;
    next_edge_count_ = high_counts_;
    next_edge_falls_ = true;
  } else {
    // Stopping adds no edge. The wave holds its level while the gate fades it out.
    running_ = false;
  }
  gate_events_.push_back(GateEvent{position, change.sounding});
}

void SpeakerSynth::ComeToRest() {
  // The wave's level no longer reaches the cone; a new synthesis starts high.
  level_ = settled_level_ = 1.0f;
  hp_prev_in_ = hp_prev_out_ = lp1_ = lp2_ = 0.0f;
}

void SpeakerSynth::EmitSample(std::vector<std::int16_t>& out) {
  // At rest the filters are skipped and exact zeros come out, which lets the queue's keeper
  // recognise a silent block. Any queued gate event ends the shortcut.
  if (quiet_samples_ == rest_samples_ && !running_ && gate_events_.empty()) {
    out.push_back(0);
    ++next_sample_;
    return;
  }
  const Position n = static_cast<Position>(next_sample_) * kUnitsPerSample;
  GenerateEdgesBefore(n);
  // The output runs kBlepHalfWidth samples behind, so every edge that can
  // still reach it is known.
  constexpr Position kHalfWidth = static_cast<Position>(kBlepHalfWidth) * kUnitsPerSample;
  const Position at = n - kHalfWidth;
  // A step that is fully behind the output counts whole from now on, so it moves into
  // settled_level_ and the loop below stays short.
  while (!edges_.empty() && at - edges_.front().position >= kHalfWidth) {
    settled_level_ += edges_.front().step;
    edges_.pop_front();
  }
  float wave = settled_level_;
  for (const Edge& edge : edges_) {
    // Within the step's reach, so it fits in 64 bits.
    const auto offset = static_cast<std::int64_t>(at - edge.position);
    // This step has not begun to act, and later edges lie further ahead still. Stopping here also
    // keeps the table index from going negative.
    if (offset <= -static_cast<std::int64_t>(kHalfWidth)) break;
    wave += edge.step * BlepAt(static_cast<double>(offset) / static_cast<double>(kUnitsPerSample));
  }
  // Gate events are compared with the delayed position, so the gate stays in line with the wave.
  while (!gate_events_.empty() && gate_events_.front().position <= at) {
    gate_open_ = gate_events_.front().open;
    gate_events_.pop_front();
  }
  // At 48 kHz the gate moves by 1/48 per sample, so opening or closing fully takes 48 samples.
  gate_level_ = gate_open_ ? std::min(1.0f, gate_level_ + gate_step_) : std::max(0.0f, gate_level_ - gate_step_);
  const float cone = wave * gate_level_;

  // The high-pass lets a constant level decay towards 0, so a held wave leaves no lasting offset.
  // Two equal low-pass stages follow in series.
  hp_prev_out_ = hp_coeff_ * (hp_prev_out_ + cone - hp_prev_in_);
  hp_prev_in_ = cone;
  lp1_ += lp_coeff_ * (hp_prev_out_ - lp1_);
  lp2_ += lp_coeff_ * (lp1_ - lp2_);
  const float value = std::clamp(lp2_ * kOutputAmplitude, -32768.0f, 32767.0f);
  out.push_back(static_cast<std::int16_t>(std::lrint(value)));
  ++next_sample_;
  // The filters may still be ringing here, so rest begins only after rest_samples_ such samples in
  // a row.
  const bool silent = !running_ && !gate_open_ && gate_level_ == 0.0f && edges_.empty() && gate_events_.empty();
  if (!silent) {
    quiet_samples_ = 0;
  } else if (quiet_samples_ < rest_samples_ && ++quiet_samples_ == rest_samples_) {
    ComeToRest();
  }
}

void SpeakerSynth::Render(std::span<const platform::SpeakerChange> changes, platform::Ticks until,
                          std::vector<std::int16_t>& out) {
  // A sample exactly at until belongs to the next call, so successive blocks neither repeat nor
  // skip one.
  const auto before_until = [&] {
    return static_cast<Wide>(next_sample_) * platform::kTicksPerSecond <
           static_cast<Wide>(until - start_) * sample_rate_hz_;
  };
  for (const platform::SpeakerChange& change : changes) {
    while (before_until() && SampleAtOrBefore(next_sample_, change.time)) EmitSample(out);
    // Applied even when it lies at or beyond until: its edge and gate event wait for the samples
    // that reach them.
    ApplyChange(change);
  }
  while (before_until()) EmitSample(out);
}

}  // namespace frontends
