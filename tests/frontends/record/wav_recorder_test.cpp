/*
 * Records emulated speaker sound into a WAV file in a scratch directory, then reads the file back
 * and measures it. The fixture's Record drives one whole run, from making the recorder to closing
 * it, and only then do the tests open the file with ReadWav. SamplesBefore turns emulated instants
 * into sample indices, so pitch, loudness and start times are checked against retraces, not
 * wall-clock time. One test looks at header bytes alone and records nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/frontend.h"
#include "driver/driver.h"
#include "platform/pc.h"
#include "record/wav_recorder.h"
#include "support/jingle.h"
#include "support/scratch_directory.h"
#include "toolkit/speaker.h"
#include "vga/surface.h"

namespace {

using platform::kFramePeriodTicks;
using platform::kTicksPerSecond;

// Samples whose instants lie before emulated instant t: ceil(t * 48,000 / T).
std::int64_t SamplesBefore(platform::Ticks t) {
  // t and the tick rate are both divided by 1000 to keep the product small, which drops what t has
  // below 1000 ticks. Adding the divisor less one rounds up: t = 0 gives 0, and an instant exactly
  // on sample n gives n, leaving that sample out.
  return (static_cast<std::int64_t>(t / 1000) * 48'000 + kTicksPerSecond / 1000 - 1) / (kTicksPerSecond / 1000);
}

struct Wav {
  std::vector<unsigned char> bytes;
  std::vector<std::int16_t> samples;
};

Wav ReadWav(const std::filesystem::path& path) {
  Wav wav{testing_support::ReadBytes(path), {}};
  // Skips the 44-byte header. Samples are little-endian, so FF FF becomes 65,535 and then -1 in
  // the cast; a lone last byte is ignored.
  for (std::size_t i = 44; i + 1 < wav.bytes.size(); i += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(wav.bytes[i] | (wav.bytes[i + 1] << 8)));
  }
  return wav;
}

std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The frequency of a tone between two instants, from its rising zero
// crossings, interpolated between samples.
double ToneFrequencyHz(const std::vector<std::int16_t>& s, platform::Ticks from, platform::Ticks to) {
  const auto first = static_cast<std::size_t>(SamplesBefore(from));
  const auto last = static_cast<std::size_t>(SamplesBefore(to));
  double first_crossing = -1;
  double last_crossing = -1;
  int crossings = 0;
  for (std::size_t i = first; i + 1 < last; ++i) {
    if (s[i] < 0 && s[i + 1] >= 0) {
      // From -100 to 300 the line meets zero a quarter of the way, at i + 0.25. The divisor is at
      // least 1, since s[i] is negative and s[i + 1] is not.
      const double at = static_cast<double>(i) + static_cast<double>(-s[i]) / (s[i + 1] - s[i]);
      if (first_crossing < 0) first_crossing = at;
      last_crossing = at;
      ++crossings;
    }
  }
  // n crossings enclose n - 1 periods: 11 of them across 480 samples make 10 * 48,000 / 480 = 1000
  // Hz. A single crossing encloses none, so the result is 0.
  if (crossings < 2) return 0;
  return (crossings - 1) * 48'000.0 / (last_crossing - first_crossing);
}

double Rms(const std::vector<std::int16_t>& s, platform::Ticks from, platform::Ticks to) {
  double sum = 0;
  const auto first = static_cast<std::size_t>(SamplesBefore(from));
  const auto last = static_cast<std::size_t>(SamplesBefore(to));
  for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(last - first));
}

class WavRecorderTest : public ::testing::Test {
 protected:
  // Powers on a PC whose only sink is the WAV recorder.
  void Record(const std::function<void()>& run) {
    std::string error;
    recorder_ = frontends::MakeWavRecorder(path_.string(), error);
    ASSERT_TRUE(recorder_) << error;
    platform::PcConfig config;
    config.costs = platform::CostsForPreset("max").value();
    config.sink = recorder_.get();
    config.console_fd = -1;
    driver::PowerOn(config);
    run();
    platform::EndRun(platform::EndReason::Completed);
    recorder_->Close();
    // The config above holds a raw pointer to the recorder, so a default one takes its place while
    // recorder_ still exists.
    driver::PowerOn({});
  }

  // path_ is built from scratch_, so scratch_ has to be declared first; recorder_, declared last,
  // is destroyed before both.
  testing_support::ScratchDirectory scratch_;
  std::filesystem::path path_ = scratch_.path() / "speaker.wav";
  std::unique_ptr<frontends::Frontend> recorder_;
};

TEST_F(WavRecorderTest, GivenDataSizeWhenHeaderMadeThenCanonicalPcmFields) {
  const auto h = frontends::WavHeader(96'000, 48'000, 1);
  const std::vector<unsigned char> bytes(h.begin(), h.end());
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 + 96,000 = 96,036.
  EXPECT_EQ(Le32(bytes, 4), 36u + 96'000u);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(bytes, 16), 16u);
  EXPECT_EQ(bytes[20] | (bytes[21] << 8), 1);  // PCM
  EXPECT_EQ(bytes[22] | (bytes[23] << 8), 1);  // mono
  EXPECT_EQ(Le32(bytes, 24), 48'000u);
  EXPECT_EQ(Le32(bytes, 28), 96'000u);          // bytes per second
  EXPECT_EQ(bytes[32] | (bytes[33] << 8), 2);   // block align
  EXPECT_EQ(bytes[34] | (bytes[35] << 8), 16);  // bits per sample
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  EXPECT_EQ(Le32(bytes, 40), 96'000u);
}

TEST_F(WavRecorderTest, GivenTheJingleWhenRecordedThenEveryStepSoundsAtItsFrequencyInItsFrame) {
  Record([] {
    toolkit::PlayTitleJingle();
    platform::Delay(1000);
  });
  ASSERT_TRUE(std::filesystem::exists(path_));
  EXPECT_FALSE(std::filesystem::exists(path_.string() + ".part"));
  const Wav wav = ReadWav(path_);
  const platform::Ticks end = 163 * kFramePeriodTicks + 1000 * platform::kTicksPerMs;
  ASSERT_EQ(static_cast<std::int64_t>(wav.samples.size()), SamplesBefore(end));
  EXPECT_EQ(Le32(wav.bytes, 40), wav.samples.size() * 2);
  EXPECT_EQ(Le32(wav.bytes, 4), wav.samples.size() * 2 + 36);

  // Step i of the first sweep sounds from retrace i to retrace i + 1.
  const platform::Ticks margin = 2 * platform::kTicksPerMs;
  // The margin cuts 2 ms from both ends of a step, so that the change from one tone to the next
  // adds no crossings to the measurement.
  for (int i = 1; i <= 14; ++i) {
    const double expected_hz = static_cast<double>(platform::kPitClockHz) / testing_support::JingleReload(i);
    const double measured_hz =
        ToneFrequencyHz(wav.samples, i * kFramePeriodTicks + margin, (i + 1) * kFramePeriodTicks - margin);
    EXPECT_NEAR(measured_hz, expected_hz, expected_hz * 0.01) << "step " << i;
  }
  // Rows 4 and 5: silent for 50 retraces after the 50th.
  const double tone_rms = Rms(wav.samples, 2 * kFramePeriodTicks, 10 * kFramePeriodTicks);
  EXPECT_GT(tone_rms, 1000.0);
  // The window opens 10 retraces into the silence, giving the tone time to die away, and closes
  // one before its end. A factor of 0.001 is 60 dB below the tone.
  EXPECT_LT(Rms(wav.samples, 60 * kFramePeriodTicks, 99 * kFramePeriodTicks), tone_rms * 0.001);
}

TEST_F(WavRecorderTest, GivenTheFirstToneAtRetraceOneWhenRecordedThenItStartsAtThatInstantsSample) {
  Record([] {
    platform::WaitForRetraceEdge();
    toolkit::PlayTone(1100);
    platform::Delay(100);
    toolkit::SilenceSpeaker();
    platform::Delay(100);
  });
  const Wav wav = ReadWav(path_);
  std::size_t first_sound = 0;
  while (first_sound < wav.samples.size() && wav.samples[first_sound] == 0) ++first_sound;
  EXPECT_NEAR(static_cast<double>(first_sound), static_cast<double>(SamplesBefore(kFramePeriodTicks)), 1.0);
}

TEST_F(WavRecorderTest, GivenNoFrameWhenRunEndsThenAnEarlierFileIsLeftAsItWas) {
  { std::ofstream(path_) << "earlier"; }
  // An empty run reaches no frame, so closing the recorder must neither replace the earlier file
  // nor leave a part file.
  Record([] {});
  EXPECT_EQ(testing_support::Slurp(path_), "earlier");
  EXPECT_FALSE(std::filesystem::exists(path_.string() + ".part"));
}

}  // namespace
