#pragma once
// The one rule that keeps emulated time in step with a host's clock, apart
// from which clock that is: the native front ends read the steady clock, the
// page performance.now(). The first frame played anchors the two clocks; a
// host that falls behind by more than a quarter of a second, comes back from
// a pause, or lands after a seek's run-up, anchors them again at the frame it
// is on instead of racing to catch up.

#include <cstdint>

#include "platform/retrace.h"

namespace frontends {

// Host instants are milliseconds, as a double, on whichever clock the host
// reads: a day of a steady clock still resolves a hundredth of a nanosecond.
class PacingRule {
 public:
  static constexpr double kMaxLagMs = 250.0;

  struct Due {
    double due_ms = 0.0;  // the host instant the frame is due at
    double lag_ms = 0.0;  // how far behind that the host already is (0 when on time)
    bool anchored = false;  // the clocks were anchored at this frame
  };

  // When the frame at emulated instant `time` is due, given the host's
  // clock `now_ms`; anchors the clocks first when they are not.
  Due DueAt(platform::Ticks time, double now_ms) {
    if (!anchored_) {
      Anchor(time, now_ms);
      return {now_ms, 0.0, true};
    }
    const double due = HostMsOf(time);
    if (due >= now_ms) return {due, 0.0, false};
    const double lag = now_ms - due;
    if (lag > kMaxLagMs) {
      Anchor(time, now_ms);
      return {now_ms, lag, true};
    }
    return {due, lag, false};
  }

  // The frame at `time` is due at `now_ms`.
  void Anchor(platform::Ticks time, double now_ms) {
    anchored_ = true;
    anchor_ticks_ = time;
    anchor_ms_ = now_ms;
  }
  // The next frame anchors the clocks again.
  void Reset() { anchored_ = false; }
  bool anchored() const { return anchored_; }

  // The host instant of an emulated instant, from the anchor.
  double HostMsOf(platform::Ticks time) const {
    return anchor_ms_ + static_cast<double>(time - anchor_ticks_) / static_cast<double>(platform::kTicksPerMs);
  }

 private:
  bool anchored_ = false;
  platform::Ticks anchor_ticks_ = 0;
  double anchor_ms_ = 0.0;
};

}  // namespace frontends
