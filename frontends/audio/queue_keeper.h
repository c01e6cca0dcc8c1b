#pragma once
// How each frame's sound goes into the audio device's queue, so that it is
// heard a constant time after its emulated instant whatever the device does.
//
// The device takes whole buffers from the queue at its own pace, so the
// level read as a frame's block arrives swings by up to a buffer around a
// steady value, and now and then by more where the device or the host is
// late once. The keeper
// - starts the queue with silence: a frame's worth, which the device takes
//   before the next block comes, a buffer, which it must always find, and a
//   margin for a late frame;
// - takes the middle of the last readings as the queue's level, which
//   neither the swing nor a late pull moves far, and the first level as the
//   reference;
// - stretches or shrinks a block by one sample (0.15 % for one frame,
//   unheard) only while the level has stayed more than half a buffer away
//   from the reference for a second, as where the device's clock runs apart
//   from the host's: with the two clocks together it changes nothing;
// - leaves out of a silent block what the queue holds more than a frame
//   beyond its reference, as a device that started late or stalled leaves;
// - counts what the device played in place of missing samples (the host
//   ran the demo thread too late) as owed, and leaves that much out of the
//   next silent blocks, as far as the queue holds more than its reference:
//   the sound after a hole is back on its schedule;
// - starts again with silence where the device has taken everything and
//   the host fell so far behind that the pacer anchors again.
// It sees only numbers, so it is tested against a simulated device.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace frontends {

// What to queue for one block.
struct QueuePlan {
  std::uint32_t silence_before = 0;  // samples of silence ahead of the block
  int stretch = 0;                   // the block one sample longer (+1) or shorter (-1)
  std::uint32_t left_out = 0;        // samples of a silent block not queued
};

class QueueKeeper {
 public:
  // Readings behind the level: enough to see the whole swing of a buffer
  // whose size is a power of two.
  static constexpr std::size_t kHistory = 16;

  // `buffer_samples`: what the device takes from the queue at a time.
  explicit QueueKeeper(std::uint32_t buffer_samples);

  // The plan for a block of `block_samples`, all of them zero when
  // `silent`, arriving while the queue holds `queued` samples, after the
  // device played `shortfall` samples in place of missing ones since the
  // last block. The first block starts the queue; the queue is cleared
  // before it.
  QueuePlan Plan(std::uint32_t queued, std::uint32_t block_samples, bool silent, std::uint32_t shortfall = 0);

  // The next block starts the queue as the first did: after a pause or a
  // hush the silence played meanwhile was meant, no lateness.
  void StartAgain() { started_ = false; }

  std::uint32_t start_samples() const { return start_samples_; }
  // How far the level may stray from the reference before a correction.
  std::uint32_t tolerance_samples() const { return tolerance_samples_; }

 private:
  void Restart();
  std::uint32_t Level() const;

  std::uint32_t buffer_samples_ = 0;
  std::uint32_t start_samples_ = 0;
  std::uint32_t tolerance_samples_ = 0;
  bool started_ = false;
  std::array<std::uint32_t, kHistory> readings_{};
  std::size_t readings_taken_ = 0;  // since the queue was last started or trimmed
  std::uint32_t stray_frames_ = 0;  // in a row, with the level away from the reference
  std::optional<std::uint32_t> reference_;
  // Samples by which the sound runs behind its schedule.
  std::uint32_t owed_ = 0;
  // The last block found the queue empty after a hole.
  bool emptied_before_ = false;
};

}  // namespace frontends
