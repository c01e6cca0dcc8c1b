// The queue between the demo thread and the audio device's thread: a hole
// fades out and back in over a millisecond instead of cutting, and what was
// played in place of the missing samples is counted.

#include "audio/play_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using frontends::PlayQueue;

constexpr std::int16_t kLevel = 10'000;
constexpr int kFade = static_cast<int>(PlayQueue::kFadeSamples);

// The largest step between neighbouring samples.
int LargestStep(const std::vector<std::int16_t>& samples) {
  int largest = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
  return largest;
}

TEST(PlayQueueTest, GivenAHoleInASoundThenItFadesOutAndBackInOverAMillisecondAndTheSamplesPlayedInItsPlaceAreCounted) {
  PlayQueue queue(4096);
  const std::vector<std::int16_t> tone(100, kLevel);
  queue.Push(tone);
  // The device wants 256 where 100 wait: 156 are missing.
  std::vector<std::int16_t> heard(256);
  queue.Pull(heard);
  EXPECT_EQ(queue.TakeShortfall(), 156u);
  EXPECT_EQ(queue.TakeShortfall(), 0u);
  EXPECT_EQ(heard[99], kLevel);
  EXPECT_EQ(heard[100 + kFade - 1], 0) << "faded out within a millisecond";
  EXPECT_EQ(heard.back(), 0);
  // The sound comes back, and fades in.
  queue.Push(tone);
  std::vector<std::int16_t> after(100);
  queue.Pull(after);
  EXPECT_EQ(queue.TakeShortfall(), 0u);
  EXPECT_LT(after.front(), kLevel / 10);
  EXPECT_EQ(after[kFade - 1], kLevel);
  heard.insert(heard.end(), after.begin(), after.end());
  // No step larger than the level over the fade: no cut.
  EXPECT_LE(LargestStep(heard), kLevel / kFade + 1);
}

TEST(PlayQueueTest, GivenSamplesWaitingWhenClearedThenTheDeviceFindsNoneAndPushedOnesComeInOrder) {
  PlayQueue queue(8);
  std::vector<std::int16_t> ramp(12);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i + 1);
  // Only the capacity fits.
  EXPECT_EQ(queue.Push(ramp), 8u);
  EXPECT_EQ(queue.Queued(), 8u);
  queue.Clear();
  EXPECT_EQ(queue.Queued(), 0u);
  std::vector<std::int16_t> heard(4);
  queue.Pull(heard);
  EXPECT_EQ(heard, std::vector<std::int16_t>(4, 0));
  EXPECT_EQ(queue.TakeShortfall(), 4u);
}

TEST(PlayQueueTest, GivenAWriterAndAReaderOnTwoThreadsThenEverySampleArrivesOnceAndInOrder) {
  PlayQueue queue(1024);
  constexpr std::int16_t kCount = 30'000;
  std::thread writer([&] {
    std::int16_t next = 1;
    while (next <= kCount) {
      std::vector<std::int16_t> block;
      for (int i = 0; i < 37 && next <= kCount; ++i) block.push_back(next++);
      std::size_t pushed = 0;
      while (pushed < block.size()) {
        pushed += queue.Push(std::span(block).subspan(pushed));
        std::this_thread::yield();
      }
    }
  });
  std::vector<std::int16_t> heard;
  while (heard.size() < static_cast<std::size_t>(kCount)) {
    // As much as waits, so that the reader never finds the queue short.
    std::vector<std::int16_t> buffer(std::min<std::size_t>(queue.Queued(), 64));
    if (buffer.empty()) {
      std::this_thread::yield();
      continue;
    }
    queue.Pull(buffer);
    heard.insert(heard.end(), buffer.begin(), buffer.end());
  }
  EXPECT_EQ(queue.TakeShortfall(), 0u);
  writer.join();
  for (std::size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], static_cast<std::int16_t>(i + 1)) << i;
}

}  // namespace
