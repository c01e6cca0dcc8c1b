/*
 * Renders lists of speaker changes to 48 kHz samples and checks the result for pitch, silence,
 * edge timing, aliases, step size and sample count. The changes come either from the emulated
 * machine, where a test works the speaker, calls EndRun and only then reads what the sink
 * gathered, or from a list written out in ticks. RenderInFrames feeds them to a fresh synth one
 * frame period at a time, while the anchor test calls the synth directly. Sound leaves the synth
 * kDelaySamples after its change, so expected positions in the samples have to include that delay.
 */
#include "audio/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "support/pc_fixture.h"
#include "support/sound_measure.h"
#include "toolkit/speaker.h"

namespace {

using frontends::SpeakerSynth;
using testing_support::MeasuredFrequencyHz;
using platform::kFramePeriodTicks;
using platform::kTicksPerSecond;
using platform::SpeakerChange;
using platform::Ticks;

constexpr int kRate = 48000;
constexpr int kDelaySamples = frontends::kSynthDelaySamples;

// Needs the changes in time order. A change exactly on a frame edge goes into the slice that ends
// there, and the last slice is cut to `until`: with `until` at 2.5 periods the synth renders up to
// 1, 2 and 2.5. Changes later than `until` are not handed over.
std::vector<std::int16_t> RenderInFrames(const std::vector<SpeakerChange>& changes, Ticks until) {
  SpeakerSynth synth(kRate);
  std::vector<std::int16_t> out;
  std::size_t next = 0;
  for (Ticks edge = kFramePeriodTicks;; edge += kFramePeriodTicks) {
    const Ticks end = std::min(edge, until);
    std::size_t last = next;
    while (last < changes.size() && changes[last].time <= end) ++last;
    synth.Render(std::span(changes).subspan(next, last - next), end, out);
    next = last;
    if (end == until) break;
  }
  return out;
}

double Rms(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end) {
  double sum = 0.0;
  for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

// Transforms in place and without scaling. The size must be a power of two: the reordering and the
// doubling of `len` both rely on it.
void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Puts the elements in bit-reversed order, j being i with its bits mirrored: for n = 8, i = 1,
  // 2, 3, 4 gives j = 4, 2, 6, 1. Swapping only when i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Power per FFT bin of a Blackman-Harris windowed stretch of samples.
std::vector<double> PowerSpectrum(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t n) {
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The window fades both ends to almost nothing, so a tone that does not fit a whole number of
    // periods spreads over a few bins around it and not across the spectrum.
    const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = w * samples[begin + i];
  }
  Fft(a);
  std::vector<double> power(n / 2);
  for (std::size_t i = 0; i < n / 2; ++i) power[i] = std::norm(a[i]);
  return power;
}

// Keeps the changes after the last frame too.
class SpeakerSink : public testing_support::RecordingSink {
 public:
  platform::Verdict OnEnd(const platform::RunEnd& end) override {
    speaker.insert(speaker.end(), end.speaker.begin(), end.speaker.end());
    return platform::Verdict::GoOn();
  }
};

class SpeakerSynthTest : public testing_support::PcFixture {
 protected:
  void Configure(platform::PcConfig& config) override { config.sink = &end_sink; }
  SpeakerSink end_sink;
};

TEST_F(SpeakerSynthTest, GivenTheTitleJingleWhenRenderedThenEachStepSoundsAtItsFrequencyAndTheGapsAreSilent) {
  toolkit::PlayTitleJingle();
  platform::EndRun(platform::EndReason::Completed);
  const std::vector<SpeakerChange> changes = end_sink.speaker;
  ASSERT_FALSE(changes.empty());
  const std::vector<std::int16_t> samples = RenderInFrames(changes, changes.back().time + kTicksPerSecond / 10);

  const auto sample_of = [](Ticks t) { return static_cast<std::size_t>(t * kRate / kTicksPerSecond) + kDelaySamples; };
  int tones = 0;
  for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
    if (!changes[i].sounding) continue;
    const Ticks length = changes[i + 1].time - changes[i].time;
    if (length < kFramePeriodTicks / 2) continue;  // the tone cut off at once by the silence after it
    // Skip the first and last millisecond: the edges of the step.
    const std::size_t begin = sample_of(changes[i].time) + kRate / 1000;
    const std::size_t end = sample_of(changes[i + 1].time) - kRate / 1000;
    const double expected_hz = static_cast<double>(platform::kPitClockHz) / changes[i].reload;
    EXPECT_NEAR(MeasuredFrequencyHz(samples, begin, end), expected_hz, expected_hz * 0.005) << "tone " << i;
    ++tones;

  }
  // 98 tones, less the three turning frequencies set twice and the three cut
  // off at once.
  EXPECT_EQ(tones, 92);

  // The 50-retrace gap after row 3: after the ramp and filters settle, silence.
  const auto off = std::find_if(changes.begin(), changes.end(), [](const SpeakerChange& c) { return !c.sounding; });
  ASSERT_NE(off, changes.end());
  const std::size_t gap_begin = sample_of(off->time) + kRate / 100;
  // Taking the delay off again ends the stretch at the instant of the next change itself, ahead of
  // the delayed tone it starts.
  const std::size_t gap_end = sample_of((off + 1)->time) - kDelaySamples;
  EXPECT_LT(Rms(samples, gap_begin, gap_end), 2.0);
  EXPECT_GT(Rms(samples, sample_of(changes[0].time) + 100, sample_of(changes[1].time)), 3000.0);
}

TEST_F(SpeakerSynthTest, GivenCountZeroFromTheTimerWhenRenderedThenEdgesEvery32768Counts) {
  // 0xB6 sets timer channel 2 to a square wave with its count written low byte first, so it must
  // precede the two zero bytes, which together stand for 65,536. Bits 0 and 1 of port 0x61 then
  // open the timer's gate and the speaker; the other bits are kept.
  platform::Out(0x43, 0xB6);
  platform::Out(0x42, 0x00);
  platform::Out(0x42, 0x00);
  platform::Out(0x61, static_cast<std::uint8_t>(platform::In(0x61) | 3));
  platform::Delay(1000);
  platform::EndRun(platform::EndReason::Completed);
  const std::vector<SpeakerChange> changes = end_sink.speaker;
  // A reload of 0 would put every edge of the wave at the same instant.
  ASSERT_EQ(changes.size(), 1u);
  ASSERT_EQ(changes[0].reload, 65536u);
  const std::vector<std::int16_t> samples = RenderInFrames(changes, kTicksPerSecond);
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(kRate));
  // An edge is a step of the whole wave within a few samples; the gate's
  // ramp and the high-pass decay between edges move far less per sample.
  std::vector<std::size_t> edges;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const bool steep = std::abs(samples[i] - samples[i - 1]) > 2000;
    // One step can be steep over several samples in a row. Ignoring the 100 samples after an edge
    // counts it once, and real edges lie over 1,300 samples apart.
    if (steep && (edges.empty() || i - edges.back() > 100)) edges.push_back(i);
  }
  // 18.2 Hz: an edge every 32,768 counts, 1,318.4 samples, the first after
  // 32,768 counts too; 36 of them within the second.
  const double samples_per_edge = 32768.0 * kRate / platform::kPitClockHz;
  ASSERT_EQ(edges.size(), 36u);
  EXPECT_NEAR(static_cast<double>(edges.front()), samples_per_edge + kDelaySamples, 3.0);
  // Three samples over 35 intervals leave less than a tenth of a sample for each, so a synth that
  // rounded the half period to whole samples would drift out of this limit.
  EXPECT_NEAR(static_cast<double>(edges.back() - edges.front()), 35 * samples_per_edge, 3.0);
}

TEST_F(SpeakerSynthTest, GivenASteadyToneWhenAnalysedThenThereAreNoAliasesAndLittleAbove20kHz) {
  // 2,496.2 Hz, an even reload for an even duty cycle: its harmonics above
  // 24 kHz would fold back between them.
  const std::vector<SpeakerChange> changes = {{0, 478, true}};
  const std::vector<std::int16_t> samples = RenderInFrames(changes, kTicksPerSecond);
  // A power of two, as Fft needs. Starting at sample 8,000 keeps the tone's onset out of the
  // spectrum, and 8,000 + 32,768 still fits in the 48,000 samples rendered.
  constexpr std::size_t kPoints = 32768;
  const std::vector<double> power = PowerSpectrum(samples, 8000, kPoints);
  const double bin_hz = static_cast<double>(kRate) / kPoints;
  const double fundamental_hz = static_cast<double>(platform::kPitClockHz) / 478;

  double harmonics = 0.0;
  double others = 0.0;
  double above_20k = 0.0;
  for (std::size_t bin = static_cast<std::size_t>(100 / bin_hz); bin < power.size(); ++bin) {
    const double hz = static_cast<double>(bin) * bin_hz;
    const double nearest = std::round(hz / fundamental_hz);
    // An even square wave has odd harmonics only. Harmonic 13, at 32,451 Hz, would fold back to
    // 15,549 Hz, some 570 Hz from the nearest multiple of the fundamental; that is far outside the
    // 8 bins, about 12 Hz, allowed here, so it would count among the others.
    const bool odd_harmonic =
        static_cast<long>(nearest) % 2 == 1 && std::abs(hz - nearest * fundamental_hz) < 8 * bin_hz;
    if (hz > 20000) above_20k += power[bin];
    if (odd_harmonic) {
      harmonics += power[bin];
    } else if (hz < 20000) {
      others += power[bin];
    }
  }
  EXPECT_LT(others / harmonics, 1e-6) << "alias products at " << 10 * std::log10(others / harmonics) << " dB";
  EXPECT_LT(above_20k / harmonics, 0.01);
}

TEST_F(SpeakerSynthTest, GivenGateChangesWhenRenderedThenTheConeMovesNoFasterThanInTheSteadyTone) {
  const Ticks ms = platform::kTicksPerMs;
  const std::vector<SpeakerChange> changes = {{10 * ms + 123, 1084, true}, {60 * ms + 777, 1084, false},
                                              {70 * ms, 397, true},        {71 * ms, 397, false},
                                              {100 * ms + 5, 600, true},   {160 * ms, 600, false}};
  const std::vector<std::int16_t> samples = RenderInFrames(changes, 200 * ms);
  const auto largest_step = [&](std::size_t begin, std::size_t end) {
    int largest = 0;
    for (std::size_t i = begin + 1; i < end; ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
  };
  // 20 to 55 ms lies inside the first tone, clear of its start at 10 ms and its end at 60 ms.
  const int steady = largest_step(20 * kRate / 1000, 55 * kRate / 1000);
  EXPECT_LE(largest_step(0, samples.size()), steady * 11 / 10);
  // Nothing sounds before the first change reaches the output.
  EXPECT_EQ(largest_step(0, 10 * kRate / 1000 + kDelaySamples), 0);
}

TEST_F(SpeakerSynthTest, GivenAnHourRenderedFrameByFrameThenTheSampleCountIsExactAndALateToneIsOnTime) {
  const Ticks hour = 3600 * kTicksPerSecond;
  const Ticks late_tone = hour - kTicksPerSecond / 2 + 12'345;
  const std::vector<SpeakerChange> changes = {{late_tone, 1084, true}};
  // An hour takes some 252,000 calls at about 684.87 samples each, so dropping the fraction at
  // every call would lose over 200,000 samples. The result takes about 346 MB.
  const std::vector<std::int16_t> samples = RenderInFrames(changes, hour);
  ASSERT_EQ(samples.size(), 3600u * kRate);
  const auto first_sound = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
  const auto expected = static_cast<std::ptrdiff_t>(late_tone * kRate / kTicksPerSecond) + kDelaySamples;
  EXPECT_NEAR(static_cast<double>(first_sound - samples.begin()), static_cast<double>(expected), 1.0);
}

TEST_F(SpeakerSynthTest, GivenAnAnchorWhenRenderingThenSamplesStartThereAndCountsMatchTheDuration) {
  SpeakerSynth synth(kRate);
  const Ticks start = 1000 * kFramePeriodTicks;
  synth.Anchor(start);
  std::vector<std::int16_t> out;
  // A tone set before the anchor is heard from the first sample on.
  const std::vector<SpeakerChange> before = {{start - kFramePeriodTicks, 1084, true}};
  // No time passes up to the anchor, so no sample is due, yet the synth has to keep the tone for
  // the next call, which brings no changes.
  synth.Render(before, start, out);
  EXPECT_TRUE(out.empty());
  synth.Render({}, start + kTicksPerSecond / 10, out);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(kRate / 10));
  EXPECT_GT(Rms(out, 200, out.size()), 3000.0);
  // An instant that falls between samples: 1/3 of a sample past sample 4800.
  synth.Render({}, start + kTicksPerSecond / 10 + kTicksPerSecond / kRate / 3, out);
  // Sample n belongs to the instant n / 48,000 s after the anchor and comes out once the end lies
  // past that instant. The call before ended exactly on sample 4,800 and left it out; a third of a
  // sample later it is due.
  EXPECT_EQ(out.size(), static_cast<std::size_t>(kRate / 10 + 1));
}

}  // namespace
