#pragma once
// The emulated clock and the vertical retrace of mode 13h.
//
// The VGA dot clock runs at 25.175 MHz; a frame is 800 dots x 449 lines, so
// the retrace rises 70.086 times a second. Input status register 1 (port 3DAh)
// shows bit 3 = 1 during the vertical retrace, the first 2 of the 449 lines
// of each frame period (about 64 us).
//
// Emulated time counts ticks of a thousandth of a dot, so that frame edges,
// milliseconds and microseconds are all whole numbers of ticks.

#include <cstdint>

namespace platform {

using Ticks = std::int64_t;

inline constexpr Ticks kTicksPerSecond = 25'175'000'000;
inline constexpr Ticks kTicksPerMs = kTicksPerSecond / 1000;
inline constexpr Ticks kTicksPerUs = kTicksPerSecond / 1'000'000;
inline constexpr Ticks kFramePeriodTicks = 800LL * 449 * 1000;
inline constexpr Ticks kRetraceTicks = 800LL * 2 * 1000;
// 70.086 Hz as an exact fraction: 25,175,000 / 359,200 = 25175 / 359.2.
inline constexpr int kFrameRateNum = 25'175'000;
inline constexpr int kFrameRateDen = 359'200;

inline constexpr std::uint8_t kStatusRetraceBit = 0x08;

struct Clock {
  Ticks now = 0;
  // The rising edge of retrace that the clock will reach next.
  Ticks next_edge = kFramePeriodTicks;
  // Number of the next frame to take (frame k is taken at k * period).
  std::uint64_t next_frame = 1;

  bool InRetrace() const { return now % kFramePeriodTicks < kRetraceTicks; }
  // The first rising edge strictly after now: a wait that starts inside a
  // retrace does not return until the next one.
  Ticks FollowingEdge() const { return (now / kFramePeriodTicks + 1) * kFramePeriodTicks; }
};

}  // namespace platform
