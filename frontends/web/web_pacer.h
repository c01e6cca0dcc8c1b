#pragma once
// Keeps emulated time in step with the page's clock (performance.now(), in
// milliseconds), after the one pacing rule (common/pacing.h); a page that
// comes back from a hidden tab or a pause anchors the clocks anew.

#include "common/pacing.h"
#include "platform/retrace.h"

namespace frontends {

class WebPacer {
 public:
  // The page instant at which the frame at emulated instant `time` is due,
  // given the page's clock `now_ms`; anchors or re-anchors as needed.
  double DueMs(platform::Ticks time, double now_ms);
  // After a pause: the frame at `time` is due at `now_ms`.
  void Reanchor(platform::Ticks time, double now_ms);

 private:
  PacingRule rule_;
};

}  // namespace frontends
