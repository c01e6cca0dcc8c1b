#pragma once
// Keeps emulated time in step with the page's clock (performance.now(), in
// milliseconds). The first frame played anchors the two clocks; a page that
// falls behind by more than a quarter of a second, or comes back from a
// hidden tab, re-anchors at the frame it is on instead of racing to catch up.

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
  bool anchored_ = false;
  platform::Ticks anchor_ticks_ = 0;
  double anchor_ms_ = 0.0;
};

}  // namespace frontends
