/*
 * A ring buffer indexed by running 64-bit counts, which are masked only when a slot is touched.
 * Push fills slots and then advances written_; Pull empties them and then advances read_, so each
 * side stores only its own position. Clear moves no samples: it marks a position that Pull skips
 * to.
 */
#include "audio/play_queue.h"

#include <algorithm>
#include <bit>

namespace frontends {

// The power-of-two size lets mask_ stand in for a modulo: a capacity of 52,800 becomes 65,536
// slots.
PlayQueue::PlayQueue(std::size_t capacity)
    : ring_(std::bit_ceil(std::max<std::size_t>(capacity, 2))), mask_(ring_.size() - 1) {}

std::uint32_t PlayQueue::Queued() const {
  const std::uint64_t written = written_.load(std::memory_order_relaxed);
  const std::uint64_t read =
      std::max(read_.load(std::memory_order_acquire), cleared_to_.load(std::memory_order_relaxed));
  return static_cast<std::uint32_t>(written - std::min(read, written));
}

std::size_t PlayQueue::Push(std::span<const std::int16_t> samples) {
  const std::uint64_t written = written_.load(std::memory_order_relaxed);
  const std::uint64_t read = read_.load(std::memory_order_acquire);
  // Cleared samples still take up room until the next Pull, which may be copying them right now.
  const std::size_t room = ring_.size() - static_cast<std::size_t>(written - read);
  const std::size_t count = std::min(room, samples.size());
  for (std::size_t i = 0; i < count; ++i) ring_[(written + i) & mask_] = samples[i];
  // Stored after the copy, with release, so a reader that sees the new count also sees the
  // samples.
  written_.store(written + count, std::memory_order_release);
  return count;
}

void PlayQueue::Clear() { cleared_to_.store(written_.load(std::memory_order_relaxed), std::memory_order_release); }

std::uint32_t PlayQueue::TakeShortfall() { return shortfall_.exchange(0, std::memory_order_relaxed); }

void PlayQueue::Pull(std::span<std::int16_t> out) {
  const std::uint64_t written = written_.load(std::memory_order_acquire);
  std::uint64_t read = std::max(read_.load(std::memory_order_relaxed), cleared_to_.load(std::memory_order_acquire));
  // A Push and Clear after written was loaded can put cleared_to_ beyond it, and the subtraction
  // below would wrap.
  read = std::min(read, written);
  const std::size_t count = std::min(out.size(), static_cast<std::size_t>(written - read));
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t sample = ring_[(read + i) & mask_];
    if (fade_in_ < kFadeSamples) {
      ++fade_in_;
      sample = sample * static_cast<std::int32_t>(fade_in_) / static_cast<std::int32_t>(kFadeSamples);
    }
    out[i] = static_cast<std::int16_t>(sample);
  }
  if (count > 0) last_ = out[count - 1];
  read_.store(read + count, std::memory_order_release);
  if (count == out.size()) return;
  // A hole: what was playing fades out from where it stood.
  const std::size_t missing = out.size() - count;
  for (std::size_t i = 0; i < missing; ++i) {
    // The first missing sample plays at 47/48 of last_, the 48th and later ones at 0.
    const auto left = static_cast<std::int32_t>(kFadeSamples) - static_cast<std::int32_t>(std::min<std::size_t>(i + 1, kFadeSamples));
    out[count + i] = static_cast<std::int16_t>(last_ * left / static_cast<std::int32_t>(kFadeSamples));
  }
  last_ = out.back();
  fade_in_ = 0;
  shortfall_.fetch_add(static_cast<std::uint32_t>(missing), std::memory_order_relaxed);
}

}  // namespace frontends
