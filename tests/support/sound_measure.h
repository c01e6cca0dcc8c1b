#pragma once
// Measurements of 48 kHz mono sound, for comparing what was played with
// what was meant: frequencies, where the sound starts, and its quiet spans.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

inline constexpr int kMeasureRateHz = 48'000;

// The frequency of the wave in [begin, end) from its interpolated zero
// crossings; 0 where it crosses fewer than three times.
double MeasuredFrequencyHz(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end);

// [begin, end) of samples.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t length() const { return end - begin; }
};

// Every span within [begin, end) of at least min_length samples whose
// magnitude stays at or below `threshold`.
std::vector<Span> QuietSpans(const std::vector<std::int16_t>& samples, Span within, int threshold,
                             std::size_t min_length);

// The sounding runs: what lies between quiet spans of at least
// min_silence samples, from the first loud sample to the last.
std::vector<Span> SoundingRuns(const std::vector<std::int16_t>& samples, int threshold, std::size_t min_silence);

// The first sample at or after `from` louder than `threshold`, or size().
std::size_t FirstLoud(const std::vector<std::int16_t>& samples, std::size_t from, int threshold);

// The 48 kHz mono 16-bit samples of a WAV file as the recorder writes it
// (a 44-byte header); empty when the file is not one.
std::vector<std::int16_t> ReadWavSamples(const std::vector<unsigned char>& file);

}  // namespace testing_support
