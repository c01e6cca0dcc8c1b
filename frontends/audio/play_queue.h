#pragma once
// The samples between the demo thread, which renders each frame's sound as
// the frame arrives, and the audio device's thread, which takes them when
// the device wants them: one writer, one reader, and no lock between them.
// The device's thread never waits for the demo's, which a busy host may
// leave off the processor for milliseconds while it would hold a lock.
//
// Where the device wants more than the queue holds (the host ran the demo
// thread too late), the sound does not cut off: what was playing fades out
// over a millisecond, silence follows, and the sound that comes next fades
// in over a millisecond. The samples played in place of the missing ones
// are counted, so that the writer can leave as many out of the next
// silence and the sound after it is back on its schedule (QueueKeeper).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace frontends {

class PlayQueue {
 public:
  // A millisecond at 48 kHz.
  static constexpr std::uint32_t kFadeSamples = 48;

  // Holds up to `capacity` samples (rounded up to a power of two).
  explicit PlayQueue(std::size_t capacity);

  // The writer's side.
  // Samples waiting to be played.
  std::uint32_t Queued() const;
  // Appends what fits; returns how many samples were appended.
  std::size_t Push(std::span<const std::int16_t> samples);
  // Drops what waits.
  void Clear();
  // Samples the device played in place of missing ones since the last call.
  std::uint32_t TakeShortfall();

  // The device's side: fills `out` completely.
  void Pull(std::span<std::int16_t> out);

 private:
  std::vector<std::int16_t> ring_;
  std::size_t mask_ = 0;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
  // Set by the writer: everything before it is dropped.
  std::atomic<std::uint64_t> cleared_to_{0};
  std::atomic<std::uint32_t> shortfall_{0};
  // The reader's own: the last sample played, and how far a fade in has come.
  std::int16_t last_ = 0;
  std::uint32_t fade_in_ = kFadeSamples;
};

}  // namespace frontends
