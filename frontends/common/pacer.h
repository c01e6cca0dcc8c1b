#pragma once
// Keeps emulated time in step with the host's clock by sleeping, never by
// spinning. The first frame that is played anchors the two clocks; a host
// that falls behind by more than `max_lag` re-anchors instead of rushing.

#include <chrono>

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
  // The next frame anchors the clocks again (after a stop, nothing races to
  // catch up).
  void Reset() { anchored_ = false; }

 private:
  bool anchored_ = false;
  platform::Ticks anchor_ticks_ = 0;
  HostClock::time_point anchor_host_{};
};

}  // namespace frontends
