#include "audio/queue_keeper.h"

#include <algorithm>

#include "audio/speaker_synth.h"
#include "platform/retrace.h"

namespace frontends {

namespace {

// One frame's worth of samples, rounded up: 48,000 x 359,200 / 25,175,000.
constexpr auto kFrameSamples =
    static_cast<std::uint32_t>((std::int64_t{kSampleRateHz} * platform::kFrameRateDen + platform::kFrameRateNum - 1) /
                               platform::kFrameRateNum);
// Room for a frame that comes late: 10 ms.
constexpr std::uint32_t kMarginSamples = kSampleRateHz / 100;
constexpr std::uint32_t kToleranceMarginSamples = kSampleRateHz / 500;
// A second of frames: a device that is late once is not a clock apart.
constexpr std::uint32_t kStrayFrames = 70;
// A host further behind than this has its pacing anchored again (Pacer):
// what came before is no longer owed.
constexpr std::uint32_t kMostOwedSamples = kSampleRateHz / 4;

}  // namespace

QueueKeeper::QueueKeeper(std::uint32_t buffer_samples)
    : buffer_samples_(buffer_samples),
      start_samples_(kFrameSamples + buffer_samples + kMarginSamples),
      tolerance_samples_(buffer_samples / 2 + kToleranceMarginSamples) {}

void QueueKeeper::Restart() {
  readings_taken_ = 0;
  stray_frames_ = 0;
}

std::uint32_t QueueKeeper::Level() const {
  std::array<std::uint32_t, kHistory> sorted = readings_;
  std::nth_element(sorted.begin(), sorted.begin() + kHistory / 2, sorted.end());
  return sorted[kHistory / 2];
}

QueuePlan QueueKeeper::Plan(std::uint32_t queued, std::uint32_t block_samples, bool silent, std::uint32_t shortfall) {
  QueuePlan plan;
  // A host that fell behind by less than the pacer's limit catches up at
  // once, which fills the queue again; one further behind has its pacing
  // anchored anew, its blocks find the queue empty one after another, and
  // the queue starts again from silence.
  const bool emptied = queued == 0 && shortfall > 0;
  const bool anchored_again = emptied && (shortfall >= kMostOwedSamples || emptied_before_);
  emptied_before_ = emptied;
  if (!started_ || anchored_again) {
    plan.silence_before = start_samples_ - std::min(queued, start_samples_);
    // Holes before the first block, or before the new anchor, are no lateness.
    owed_ = 0;
    started_ = true;
    Restart();
    return plan;
  }
  owed_ = std::min(owed_ + shortfall, kMostOwedSamples);
  readings_[readings_taken_ % kHistory] = queued;
  ++readings_taken_;
  if (readings_taken_ < kHistory) return plan;
  const std::uint32_t level = Level();
  // The queue started at start_samples_ with the device's own buffers full,
  // so it settles below start_samples_ + a buffer; more than that was left
  // by a device that went on starting after the first frame.
  if (!reference_) reference_ = std::min(level, start_samples_ + buffer_samples_);
  if (silent && level > *reference_ + kFrameSamples + tolerance_samples_) {
    plan.left_out = std::min(level - *reference_, block_samples);
  } else if (silent && owed_ > 0 && queued > *reference_) {
    // What the queue holds beyond its reference, as far as it is owed: the
    // reading, not the level, as the sound was late from the hole on.
    plan.left_out = std::min({owed_, queued - *reference_, block_samples});
  }
  if (plan.left_out > 0) {
    owed_ -= std::min(owed_, plan.left_out);
    // The queue is that much shorter from now on.
    for (std::uint32_t& reading : readings_) reading -= std::min(reading, plan.left_out);
    stray_frames_ = 0;
    return plan;
  }
  // A level that a hole raised is no clock apart: the next silence brings it down.
  const bool high = level > *reference_ + tolerance_samples_ && owed_ == 0;
  const bool low = level + tolerance_samples_ < *reference_;
  stray_frames_ = high || low ? stray_frames_ + 1 : 0;
  if (stray_frames_ >= kStrayFrames) plan.stretch = high ? -1 : 1;
  return plan;
}

}  // namespace frontends
