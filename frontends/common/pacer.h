#pragma once
// Keeps emulated time in step with the host's steady clock by sleeping,
// never by spinning, after the one pacing rule (common/pacing.h).

#include <chrono>

#include "common/pacing.h"
#include "platform/retrace.h"

namespace frontends {

class Pacer {
 public:
  using HostClock = std::chrono::steady_clock;

  // Sleeps until the host instant that matches emulated instant `time`.
  // Returns how far behind the host is afterwards (zero when on time).
  HostClock::duration WaitFor(platform::Ticks time);
  // The host instant that matches an emulated instant.
  HostClock::time_point HostTimeOf(platform::Ticks time) const;
  // The next frame anchors the clocks again: after a pause, a stop or a
  // seek's run-up, nothing races to catch up.
  void Reset() { rule_.Reset(); }

 private:
  PacingRule rule_;
};

}  // namespace frontends
