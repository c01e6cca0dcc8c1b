/*
 * Measures recorded samples in two ways: pitch from zero crossings, and loudness against a
 * threshold. SoundingRuns combines the other two loudness scans, trimming silence at both ends and
 * then cutting what remains at each long enough quiet span. Positions are sample indices and spans
 * are half-open, so results can be passed from one function to another.
 */
#include "support/sound_measure.h"

#include <cstdlib>
#include <cstring>

namespace testing_support {

double MeasuredFrequencyHz(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end) {
  std::vector<double> crossings;
  for (std::size_t i = begin + 1; i < end && i < samples.size(); ++i) {
    const double a = samples[i - 1];
    const double b = samples[i];
    // Zero counts as positive, so touching it from above is no crossing. The signs differ here, so
    // a - b cannot be 0. From -100 to 300 the crossing lies at -100 / -400 = 0.25 of the way.
    if ((a < 0) != (b < 0)) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  if (crossings.size() < 3) return 0.0;
  // Crossings at samples 0, 24 and 48 bound two half periods, or one period in 0.001 s, which
  // gives 1000 Hz.
  const double half_periods = static_cast<double>(crossings.size() - 1);
  return half_periods / 2.0 / ((crossings.back() - crossings.front()) / kMeasureRateHz);
}

std::vector<Span> QuietSpans(const std::vector<std::int16_t>& samples, Span within, int threshold,
                             std::size_t min_length) {
  std::vector<Span> spans;
  Span quiet{within.begin, within.begin};
  const std::size_t end = std::min(within.end, samples.size());
  // The extra step at i == end closes a span that is still quiet there, and the i < end test comes
  // first so that no sample is read past the end. With threshold 10 and minimum 1, {0, 0, 50, 0}
  // gives [0, 2) and [3, 4).
  for (std::size_t i = within.begin; i <= end; ++i) {
    if (i < end && std::abs(samples[i]) <= threshold) continue;
    quiet.end = i;
    if (quiet.length() >= min_length) spans.push_back(quiet);
    quiet.begin = i + 1;
  }
  return spans;
}

std::vector<Span> SoundingRuns(const std::vector<std::int16_t>& samples, int threshold, std::size_t min_silence) {
  std::vector<Span> runs;
  const std::size_t first = FirstLoud(samples, 0, threshold);
  if (first == samples.size()) return runs;
  std::size_t last = samples.size();
  while (last > first && std::abs(samples[last - 1]) <= threshold) --last;
  // Both ends of [first, last) are loud, so no silence of one sample or more touches them and the
  // first and last runs are not empty.
  Span run{first, first};
  for (const Span& quiet : QuietSpans(samples, Span{first, last}, threshold, min_silence)) {
    run.end = quiet.begin;
    runs.push_back(run);
    run.begin = quiet.end;
  }
  run.end = last;
  runs.push_back(run);
  return runs;
}

std::size_t FirstLoud(const std::vector<std::int16_t>& samples, std::size_t from, int threshold) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > threshold) return i;
  }
  return samples.size();
}

std::vector<std::int16_t> ReadWavSamples(const std::vector<unsigned char>& file) {
  constexpr std::size_t kHeaderBytes = 44;
  if (file.size() < kHeaderBytes || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 36, "data", 4) != 0) {
    return {};
  }
  std::vector<std::int16_t> samples((file.size() - kHeaderBytes) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t at = kHeaderBytes + 2 * i;
    // Samples are little-endian: bytes 0xFF 0xFF become -1. The division above drops an odd last
    // byte.
    samples[i] = static_cast<std::int16_t>(file[at] | file[at + 1] << 8);
  }
  return samples;
}

}  // namespace testing_support
